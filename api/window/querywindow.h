// The query window: a query's parameters in a form above a table pane that
// the results stream into while the query runs. A query whose parameters
// pack to nothing shows only the table and starts as the window opens.
#pragma once

class IObjectQuery;
class IObjectWindow;

namespace queryButton {
constexpr int kStart = 1;  // "Get" for a one-shot query
constexpr int kStop = 2;
constexpr int kClose = 3;
constexpr int kSeparator = 4;
}  // namespace queryButton

// A new window (count 0) in an MDI frame; cast(iid::TablePane) answers its
// table pane. followTail keeps the newest rows
// in view; a one-shot query is fetched with "Get" and has no "Stop"; with
// closeWhenStopped the window closes whenever the query stops.
IObjectWindow* createQueryWindow(
    IObjectQuery* query, int layout, bool closeWhenStopped, bool followTail, bool oneShot);
