/*
 * Builds the fixed sample data the demo host serves: requests with the full old and new text of
 * their files, plus a short list of issues. build() fills the request vector, using small helpers
 * for edited and binary files and a generator for the large icon change. No patches are stored;
 * the routes derive them from the two texts, and an empty text on one side marks an added or
 * removed file. Both accessors hand out references to function-local statics, so the data is
 * created on first use and keeps its address afterwards.
 */
#include "demo_data.h"

namespace quillbay::demo {

namespace {

// One path fills both path fields, so the entry does not read as a rename. Both texts should be
// non-empty, since an empty one turns the entry into an added or removed file.
DemoFile modified(const std::string &path, std::string oldText, std::string newText)
{
    return {path, path, std::move(oldText), std::move(newText)};
}

// The empty old text makes this an added file, and the trailing true sets the binary flag, which
// makes the routes leave out its patch. The bytes are still kept as the new text and can be
// fetched as file content.
DemoFile binaryFile(const std::string &path, std::string bytes)
{
    return {path, path, "", std::move(bytes), true};
}

// The same edit across a large UI package: one component per icon moves to the design
// tokens, as a big mechanical pull request does.
std::vector<DemoFile> iconMigration(int count)
{
    // Ends up with count + 1 entries, the icons and the token file behind them: iconMigration(340)
    // gives 341.
    std::vector<DemoFile> files;
    for (int i = 0; i < count; ++i) {
        // Counting from 1000 keeps the names at four digits for counts up to 9000, so 340 icons
        // run from Icon1000 to Icon1339 and sort the same by text as by number.
        const std::string name = "Icon" + std::to_string(1000 + i);
        const std::string path = "src/icons/" + name + ".tsx";
        files.push_back(modified(
            path,
            "import { svgProps } from './svgProps';\n\n"
            "export function " + name + "(props: { size?: number }) {\n"
            "  const size = props.size ?? 16;\n"
            "  return <svg {...svgProps(size)} fill=\"#6B6558\" data-icon=\"" + name + "\" />;\n"
            "}\n",
            "import { svgProps } from './svgProps';\nimport { tokens } from '../tokens';\n\n"
            "export function " + name + "(props: { size?: number; tone?: keyof typeof "
            "tokens.icon }) {\n"
            "  const size = props.size ?? 16;\n"
            "  const fill = tokens.icon[props.tone ?? 'muted'];\n"
            "  return <svg {...svgProps(size)} fill={fill} data-icon=\"" + name + "\" />;\n"
            "}\n"));
    }
    // The token file comes last. At 20 files per page the 340 icons fill 17 pages, which leaves it
    // alone on page 18.
    files.push_back(modified("src/tokens.ts", "export const tokens = {};\n",
                             "export const tokens = {\n  icon: { muted: '#6B6558', accent: "
                             "'#0EA885', danger: '#DC2626' },\n} as const;\n"));
    return files;
}

std::vector<DemoRequest> build()
{
    // The list order matters: look-ups return the first match, and the project board deals out its
    // columns by position, so an inserted request shifts the columns of those after it.
    std::vector<DemoRequest> requests;

    // The initialisers are positional and follow the field order of DemoRequest, with the head
    // commit before the base commit. The old Makefile text equals the blueprint's copy; the new
    // one has a carriage return for each line feed, so code that splits at line feeds sees a
    // single line.
    requests.push_back(
        {42,
         "acme/payments/gateway",
         "Retry failed card captures with backoff",
         "mkeller",
         40,
         {"backend", "payments"},
         false,
         {},
         "running",
         {modified(
              "internal/capture/retry.go",
              "package capture\n\nimport (\n\t\"context\"\n\t\"time\"\n)\n\n"
              "// Capture charges an authorised card payment.\n"
              "func Capture(ctx context.Context, c Client, id string) error {\n"
              "\treturn c.Capture(ctx, id)\n}\n",
              "package capture\n\nimport (\n\t\"context\"\n\t\"errors\"\n\t\"time\"\n)\n\n"
              "const maxAttempts = 4\n\n"
              "// Capture charges an authorised card payment, retrying temporary failures.\n"
              "func Capture(ctx context.Context, c Client, id string) error {\n"
              "\tdelay := 200 * time.Millisecond\n"
              "\tfor attempt := 1; ; attempt++ {\n"
              "\t\terr := c.Capture(ctx, id)\n"
              "\t\tif err == nil || !errors.Is(err, ErrTemporary) || attempt == maxAttempts {\n"
              "\t\t\treturn err\n\t\t}\n"
              "\t\tselect {\n\t\tcase <-ctx.Done():\n\t\t\treturn ctx.Err()\n"
              "\t\tcase <-time.After(delay):\n\t\t}\n"
              "\t\tdelay *= 2\n\t}\n}\n"),
          modified(
              "internal/capture/retry_test.go",
              "package capture\n\nimport \"testing\"\n\n"
              "func TestCapture(t *testing.T) {\n\tc := &fakeClient{}\n"
              "\tif err := Capture(ctx(t), c, \"pay_1\"); err != nil {\n\t\tt.Fatal(err)\n\t}\n}\n",
              "package capture\n\nimport \"testing\"\n\n"
              "func TestCapture(t *testing.T) {\n\tc := &fakeClient{}\n"
              "\tif err := Capture(ctx(t), c, \"pay_1\"); err != nil "
              "{\n\t\tt.Fatal(err)\n\t}\n}\n\n"
              "func TestCaptureRetriesTemporaryFailures(t *testing.T) {\n"
              "\tc := &fakeClient{failures: 2}\n"
              "\tif err := Capture(ctx(t), c, \"pay_2\"); err != nil {\n\t\tt.Fatal(err)\n\t}\n"
              "\tif c.calls != 3 {\n\t\tt.Fatalf(\"calls = %d, want 3\", c.calls)\n\t}\n}\n"),
          // Saved by an editor with classic Mac line endings: only those differ.
          modified("Makefile", "build:\n\tgo build ./...\n\ntest:\n\tgo test ./...\n",
                   "build:\r\tgo build ./...\r\rtest:\r\tgo test ./...\r")},
         "9f3b2c4d1e0a8b7c6d5e4f3a2b1c0d9e8f7a6b5c",
         "1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d"});

    // The files cover an edit, an added file (empty old text), a binary one and a document with
    // CRLF endings on both sides, where only the wording differs. The image bytes need the
    // explicit length of 16: they hold a NUL at offset 8, where a string built from the bare
    // literal would end.
    requests.push_back(
        {118,
         "acme/web",
         "Show the order history as a paginated table",
         "lena.fischer",
         26 * 60,
         {"frontend"},
         false,
         {"tbauer"},
         "success",
         {modified("src/orders/OrderHistory.tsx",
                   "import { useOrders } from './useOrders';\n\n"
                   "export function OrderHistory() {\n  const orders = useOrders();\n"
                   "  return (\n    <ul>\n      {orders.map((o) => (\n"
                   "        <li key={o.id}>{o.number}</li>\n      ))}\n    </ul>\n  );\n}\n",
                   "import { useState } from 'react';\nimport { useOrders } from './useOrders';\n"
                   "import { Pagination } from '../ui/Pagination';\n\nconst PAGE_SIZE = 20;\n\n"
                   "export function OrderHistory() {\n  const [page, setPage] = useState(1);\n"
                   "  const { orders, total } = useOrders({ page, pageSize: PAGE_SIZE });\n"
                   "  return (\n    <>\n      <table>\n        <tbody>\n"
                   "          {orders.map((o) => (\n            <tr key={o.id}>\n"
                   "              <td>{o.number}</td>\n              <td>{o.total}</td>\n"
                   "            </tr>\n          ))}\n        </tbody>\n      </table>\n"
                   "      <Pagination page={page} total={total} onChange={setPage} />\n    </>\n  "
                   ");\n}\n"),
          {"src/ui/Pagination.tsx", "src/ui/Pagination.tsx", "",
           "type Props = { page: number; total: number; onChange: (page: number) => void };\n\n"
           "export function Pagination({ page, total, onChange }: Props) {\n"
           "  return (\n    <nav>\n      <button disabled={page <= 1} onClick={() => onChange(page "
           "- 1)}>‹</button>\n"
           "      <span>{page} / {total}</span>\n"
           "      <button disabled={page >= total} onClick={() => onChange(page + 1)}>›</button>\n"
           "    </nav>\n  );\n}\n"},
          binaryFile("public/img/empty-orders.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
          modified("docs/ORDERS.md",
                   "# Orders\r\n\r\nThe order history lists every order.\r\n",
                   "# Orders\r\n\r\nThe order history lists every order, 20 per page.\r\n"
                   "Use the arrows under the table to page.\r\n")},
         "4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f",
         "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d"});

    // Holds a rename that also changes the text (two paths, both texts filled) and a removal
    // (empty new text). The old deploy/backup-job.yaml equals the blueprint's copy; the new one
    // departs from it in name, namespace, schedule and overlap. The three-part project name
    // becomes platform/deploy in its GitHub form.
    requests.push_back(
        {7,
         "platform/infra/deploy",
         "Move the nightly backup job to the new cluster",
         "ops-bot",
         3 * 24 * 60 + 5 * 60,
         {"infra", "needs-review"},
         false,
         {},
         "failed",
         {{"jobs/backup.py", "jobs/nightly_backup.py",
           "import subprocess\n\n\ndef run():\n    subprocess.run([\"pg_dump\", \"-f\", "
           "\"/backup/db.sql\"], check=True)\n",
           "import subprocess\n\nCLUSTER = \"prod-eu-2\"\n\n\ndef run():\n"
           "    subprocess.run([\"pg_dump\", \"-f\", \"/backup/db.sql\"], check=True)\n"
           "    subprocess.run([\"kubectl\", \"--context\", CLUSTER, \"cp\", \"/backup/db.sql\", "
           "\"backup-0:/data/\"], check=True)\n"},
          modified("deploy/backup-job.yaml",
                   "name: backup\nschedule: \"0 2 * * *\"\ncommand: python backup/run.py\n",
                   "name: nightly-backup\nnamespace: platform\nschedule: \"30 1 * * *\"\n"
                   "command: python backup/run.py\noverlap: forbid\n"),
          {"deploy/legacy-backup.sh", "deploy/legacy-backup.sh",
           "#!/bin/sh\npg_dump > /backup/db.sql\n", ""}},
         "7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012",
         "3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60"});

    // The one request that fills the last field, locked; the others leave it out and get the
    // default false. Posts to it are answered with 403 but still recorded. It is also the only
    // draft.
    requests.push_back(
        {311,
         "acme/web",
         "Draft: Dark mode for the settings page",
         "sam",
         25,
         {"frontend", "ui"},
         true,
         {},
         "manual",
         {modified("src/settings/theme.css", ":root {\n  --bg: #ffffff;\n  --fg: #1f2937;\n}\n",
                   ":root {\n  --bg: #ffffff;\n  --fg: #1f2937;\n}\n\n@media "
                   "(prefers-color-scheme: dark) {\n"
                   "  :root {\n    --bg: #111827;\n    --fg: #f9fafb;\n  }\n}\n")},
         "b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5",
         "c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6",
         true});

    // Large enough to exercise paging: 341 files at the default 20 per page make 18 pages. The age
    // adds up to 3060 minutes, or 2 days and 3 hours.
    requests.push_back({512,
                        "acme/web",
                        "Move every icon component to the design tokens",
                        "lena.fischer",
                        2 * 24 * 60 + 3 * 60,
                        {"frontend", "design-system"},
                        false,
                        {},
                        "success",
                        iconMigration(340),
                        "f60718293a4b5c6d7e8f90a1b2c3d4e5f6071829",
                        "0718293a4b5c6d7e8f90a1b2c3d4e5f607182930"});

    // Shares its project with request 42 but no file path, so a look-up by project and path has
    // one possible result. The new go.mod text equals the blueprint's copy.
    requests.push_back(
        {56,
         "acme/payments/gateway",
         "Validate currency codes against ISO 4217",
         "mkeller",
         5 * 60,
         {"backend"},
         false,
         {"tbauer", "lena.fischer"},
         "pending",
         {modified(
              "internal/money/currency.go",
              "package money\n\ntype Currency string\n\nfunc (c Currency) Valid() bool {\n\treturn "
              "len(c) == 3\n}\n",
              "package money\n\nimport \"golang.org/x/text/currency\"\n\ntype Currency string\n\n"
              "// Valid reports whether c is an ISO 4217 code.\nfunc (c Currency) Valid() bool {\n"
              "\t_, err := currency.ParseISO(string(c))\n\treturn err == nil\n}\n"),
          modified("go.mod", "module acme/payments/gateway\n\ngo 1.21\n",
                   "module acme/payments/gateway\n\ngo 1.21\n\nrequire golang.org/x/text "
                   "v0.14.0\n")},
         "d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607",
         "e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718"});

    return requests;
}

} // namespace

// The static is initialised once, even when several threads arrive together, and is not changed
// later. The routes can therefore keep pointers to its requests, files and texts without copying
// or locking.
const std::vector<DemoRequest> &demoRequests()
{
    static const std::vector<DemoRequest> requests = build();
    return requests;
}

const std::vector<DemoIssue> &demoIssues()
{
    // Ages are in minutes: 2 * 24 * 60 is two days, 6 * 60 six hours. The projects are ones that
    // requests use as well.
    static const std::vector<DemoIssue> issues = {
        {12, "acme/web", "Checkout button overlaps the footer on small screens", 2 * 24 * 60},
        {97, "acme/payments/gateway", "Refunds above 10.000 € time out", 6 * 60},
        {3, "platform/infra/deploy", "Rotate the registry credentials", 12 * 24 * 60},
    };
    return issues;
}

} // namespace quillbay::demo
