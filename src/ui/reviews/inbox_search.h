#pragma once

class QString;

namespace quillbay {

class ReviewState;
class SearchField;

// Ties a list view's search field to the inbox search. A view that appears starts with
// an empty search, as its field does.
void connectInboxSearch(SearchField *field, ReviewState &state);

// Empties the field and the inbox search without echoing the field's change back; for
// a view that is hidden (not while it is being destroyed, when notifying is unsafe).
void clearInboxSearch(SearchField *field, ReviewState &state);

// Names the field (by its hint) and its clear cross for a screen reader.
void nameInboxSearch(SearchField *field, const QString &name, const QString &clearName);

} // namespace quillbay
