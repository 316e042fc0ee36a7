// The slots' view code: what each view kind does for Slot's calls of the
// same names (createView, createTrackedView, addToPane, makeColumn, addColumn,
// addToToolbar), one overload per class with code of its own. The view table
// (screen.cpp) calls the overload for a slot's view kind, so a kind
// without code for a call runs that of the nearest class it derives from.
#pragma once

#include "gen/type/kindlist.h"

// Declarations are enough here because the signatures use these types through pointers only. Files
// that include this header do not pull in the window headers with it.
class IObjectPane;
class ITablePane;
class ITableColumn;
class IView;
class IWindow;
class Skin;
class Views;

namespace kindview {

// The class an overload serves, written Listed<SString>: a listed class
// (gen/type/kindlist.h) only, so that code written for a class the view
// table never runs (one not listed, which shows as the listed class it
// derives from) does not compile.
template <class> constexpr bool kUnlisted = false;
// The primary template is instantiated only for a kind without a specialization below. The
// assertion depends on the template parameter so that it fires at that point; a plain false could
// already fail where the template is defined.
template <class Kind> struct ListedKind {
    static_assert(kUnlisted<Kind>,
        "view code for a class that is not a view kind: list it in "
        "KORVEL_SLOT_VIEW_KINDS (gen/type/kindlist.h) and derive it through WithViews");
};
// The type is a reference, so Listed<SDoit> is SDoit& and a definition written with SDoit& matches
// its declaration here.
#define KORVEL_LISTED_KIND(kind)                                                                             \
    template <> struct ListedKind<kind> {                                                                    \
        using type = kind&;                                                                                  \
    };
// Creates one specialization per kind in the list. It must come before the first use of Listed, as
// a template may not be specialized after it has been instantiated for that kind.
KORVEL_SLOT_VIEW_KINDS(KORVEL_LISTED_KIND)
#undef KORVEL_LISTED_KIND
template <class Kind> using Listed = typename ListedKind<Kind>::type;

// What a slot without view code of its own shows: no field, column or button.
// gen/slots/win/views.cpp
IView* view(Listed<Slot> self, Skin* label, void* record, bool readOnly);
// The views argument collects views by slot and can be null, so code that registers a view has to
// check it first, as the toggle's does.
IView* trackedView(Listed<Slot> self, Skin* label, void* record, bool readOnly, Views* views);
// Adds to the pane directly instead of returning a view, so one slot can add several fields, a
// group or buttons, or nothing.
void addToPane(Listed<Slot> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Returns a new column for the caller to hold, or null for none. There is no skin argument, so the
// caption and the hiding are up to the caller; the group's addColumn() shows how.
ITableColumn* makeColumn(Listed<Slot> self);
// Covers whatever a slot adds to a table, not just columns: filter categories, menu entries,
// toolbar buttons and status fields are also added through this call.
void addColumn(Listed<Slot> self, Skin* label, ITablePane* pane);
// Null does not mean failure: the doit and the context menu put their button on the bar and still
// return null.
IView* addToToolbar(Listed<Slot> self, IWindow* toolbar, int index, Skin* label, void* record);

// gen/slots/win/activation.cpp
void addColumn(Listed<AActivationSlot> self, Skin* label, ITablePane* pane);

// gen/slots/win/addresses.cpp
IView* view(Listed<SIpAddress> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SNetwork> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SAddress> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SIpAddrAndPort> self, Skin* label, void* record, bool readOnly);
// The other address kinds have no column code in this header, so their columns come from a base
// class.
void addColumn(Listed<SIpAddrAndPort> self, Skin* label, ITablePane* pane);

// gen/slots/win/embedded.cpp
void addToPane(
    Listed<SObject> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(
    Listed<STable> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(Listed<SNumberTable> self, Skin* label, void* record, bool readOnly);

// gen/slots/win/filters.cpp
void addColumn(Listed<SFilter> self, Skin* label, ITablePane* pane);
// A doit has separate code for forms, tables and toolbars, since what it runs on differs: the
// form's object, the selected rows, or no object at all.
void addToPane(Listed<SDoit> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(Listed<SDoit> self, Skin* label, ITablePane* pane);
IView* addToToolbar(Listed<SDoit> self, IWindow* toolbar, int index, Skin* label, void* record);

// gen/slots/win/flags.cpp
IView* view(Listed<SBool> self, Skin* label, void* record, bool readOnly);
// Falls back to the text slot's view when read-only, so a change to that overload also shows here.
IView* view(Listed<STristate> self, Skin* label, void* record, bool readOnly);
void addToPane(
    Listed<SToggle> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Serves the kinds derived from this class that declare no column code of their own.
void addColumn(Listed<AStateSlot> self, Skin* label, ITablePane* pane);
IView* view(Listed<SActive> self, Skin* label, void* record, bool readOnly);
void addColumn(Listed<SFlag> self, Skin* label, ITablePane* pane);
void addColumn(Listed<SNumFlag> self, Skin* label, ITablePane* pane);
// The body is empty, but the overload is needed: without it the table would run the code of a base
// class, which may add something.
void addColumn(Listed<SActive> self, Skin* label, ITablePane* pane);

// gen/slots/win/groups.cpp
void addToPane(
    Listed<SGroup> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Calls makeColumn() on the children and not their addColumn(), so a child that has only the
// latter does not appear in the table through its group.
void addColumn(Listed<SGroup> self, Skin* label, ITablePane* pane);
void addToPane(
    Listed<SContextMenu> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* addToToolbar(Listed<SContextMenu> self, IWindow* toolbar, int index, Skin* label, void* record);
void addColumn(Listed<SContextMenu> self, Skin* label, ITablePane* pane);
void addToPane(
    Listed<SStatus> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Wraps the columns of the status type, so what its slots return from makeColumn() also decides
// what the parent's table shows.
void addColumn(Listed<SStatus> self, Skin* label, ITablePane* pane);
void addToPane(
    Listed<SStatusBar> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Pairs with the form overload above: with a subtype only this one adds status fields, and without
// one this adds the children as columns.
void addColumn(Listed<SStatusBar> self, Skin* label, ITablePane* pane);
IView* view(Listed<SGraph> self, Skin* label, void* record, bool readOnly);
// Gives a column only for a graph with a sample list and a maximum; a graph that gathers its
// samples in the form has none.
ITableColumn* makeColumn(Listed<SGraph> self);
// Overloads the tracked call because the graphs inside need the views argument, which view() does
// not have.
IView* trackedView(Listed<SGraphBox> self, Skin* label, void* record, bool readOnly, Views* views);

// gen/slots/win/layout.cpp
IView* view(Listed<SSeparator> self, Skin* label, void* record, bool readOnly);
void addToPane(
    Listed<SButtonSep> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(Listed<SLabel> self, Skin* label, void* record, bool readOnly);
void addToPane(Listed<STab> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(
    Listed<SAbout> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(Listed<SDeck> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(Listed<SDeck> self, Skin* label, ITablePane* pane);
IView* trackedView(Listed<SToolbar> self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(
    Listed<SToolbar> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(Listed<SGrid> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(Listed<SGrid> self, Skin* label, ITablePane* pane);
IView* view(Listed<SGridCell> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SNumBar> self, Skin* label, void* record, bool readOnly);
// Tabs, like decks and grids, have code for both forms and tables, so a change to how one of them
// treats its contents may be needed in both places.
void addColumn(Listed<STab> self, Skin* label, ITablePane* pane);

// gen/slots/win/multi.cpp
IView* view(Listed<SMulti> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SMultiTuple> self, Skin* label, void* record, bool readOnly);

// gen/slots/win/numbers.cpp
IView* trackedView(Listed<SSet> self, Skin* label, void* record, bool readOnly, Views* views);
// Only the column is special here; the form field comes from a base class.
ITableColumn* makeColumn(Listed<SFixedPoint> self);

// gen/slots/win/structured.cpp
IView* view(Listed<SUnion> self, Skin* label, void* record, bool readOnly);
// Unions have code for each of the three form calls, so a change in how a union is shown may have
// to be made in all of them.
IView* trackedView(Listed<SUnion> self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(
    Listed<SUnion> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(Listed<STuple> self, Skin* label, void* record, bool readOnly);
void addColumn(Listed<STuple> self, Skin* label, ITablePane* pane);
IView* view(Listed<SEnum> self, Skin* label, void* record, bool readOnly);
void addToPane(Listed<SEnum> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);

// gen/slots/win/times.cpp
IView* view(Listed<SBigNumber> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SAge> self, Skin* label, void* record, bool readOnly);

// gen/slots/win/views.cpp
IView* view(Listed<ATextSlot> self, Skin* label, void* record, bool readOnly);
void addToPane(
    Listed<ATextSlot> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// Listed kinds derived from the text slot get this column unless they, or a class between, declare
// their own.
ITableColumn* makeColumn(Listed<ATextSlot> self);
IView* view(Listed<SString> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SSecret> self, Skin* label, void* record, bool readOnly);
// Secrets and passwords each declare their own column. Removing either declaration together with
// its code would still compile, but the table would quietly switch to the column of a base class.
ITableColumn* makeColumn(Listed<SSecret> self);
IView* view(Listed<SPassword> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SScript> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SMultilineString> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SPacket> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SStringArray> self, Skin* label, void* record, bool readOnly);
void addColumn(Listed<SFile> self, Skin* label, ITablePane* pane);
IView* view(Listed<SHyperlink> self, Skin* label, void* record, bool readOnly);
IView* view(Listed<SNumber> self, Skin* label, void* record, bool readOnly);
ITableColumn* makeColumn(Listed<SPassword> self);

// gen/slots/win/wrappers.cpp
IView* trackedView(Listed<SAlias> self, Skin* label, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(Listed<SColumnAlias> self);
void addToPane(
    Listed<SAutoSet> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* trackedView(Listed<SOpt> self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(Listed<SOpt> self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
// The optional wrapper has its own code for the tracked view, the pane and the column, but not for
// the plain view() call.
ITableColumn* makeColumn(Listed<SOpt> self);
IView* view(Listed<SNot> self, Skin* label, void* record, bool readOnly);
IView* trackedView(Listed<SNot> self, Skin* label, void* record, bool readOnly, Views* views);
// Matches the two view overloads, so that a negated slot has its own code in tables as well as in
// forms.
ITableColumn* makeColumn(Listed<SNot> self);

}  // namespace kindview
