#pragma once

#include "ui/widgets/paint_helpers.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace quillbay {

class LocaleState;
class ReviewState;

// A pill (CI state, approval) that is clickable only when it has an action.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PillButton(QWidget *parent = nullptr);
    void setPill(const QString &text, const PillStyle &style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PillStyle m_style;
};

// A title of at most two lines, cut with an ellipsis.
class TwoLineTitle : public QWidget
{
    Q_OBJECT
public:
    explicit TwoLineTitle(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList lines(int width) const;
    QString m_text;
};

// The bar above the diff: the request's title and link, where it lives, its CI state and
// approvals, and the files' counts with the viewed progress.
class PrHeaderBar : public QWidget
{
    Q_OBJECT
public:
    PrHeaderBar(ReviewState &state, LocaleState &locale, std::function<void()> onBack,
                QWidget *parent = nullptr);

    void refresh();
    void refreshViewed();

    QString titleText() const;
    QString metaText() const;
    QString fileCountText() const;
    QLabel *viewedCounter() const { return m_viewed; }
    QString totalsText() const;
    PillButton *ciPill() const { return m_ci; }
    PillButton *approvalPill() const { return m_approval; }

private:
    ReviewState &m_state;
    LocaleState &m_locale;
    TwoLineTitle *m_title;
    QAbstractButton *m_link;
    QLabel *m_meta;
    PillButton *m_ci;
    PillButton *m_approval;
    QLabel *m_fileCount;
    QLabel *m_viewed;
    QLabel *m_additions;
    QLabel *m_deletions;
    QWidget *m_back = nullptr;
};

} // namespace quillbay
