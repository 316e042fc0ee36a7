// The slots' view code: what each view kind does for Slot's calls of the
// same names (createView, createTrackedView, addToPane, makeColumn, addColumn,
// addToToolbar), one overload per class with code of its own. The view table
// (screen.cpp) calls the overload for a slot's view kind, so a kind
// without code for a call runs that of the nearest class it derives from.
#pragma once

class IObjectPane;
class ITablePane;
class ITableColumn;
class IView;
class IWindow;
class Skin;
class Views;

class AActivationSlot;
class AStateSlot;
class ATextSlot;
class SAbout;
class SActive;
class SAddress;
class SAge;
class SAlias;
class SAutoSet;
class SBigNumber;
class SBool;
class SButtonSep;
class SColumnAlias;
class SContextMenu;
class SDeck;
class SDoit;
class SEnum;
class SFilter;
class SFixedPoint;
class SFlag;
class SGraph;
class SGraphBox;
class SGrid;
class SGridCell;
class SGroup;
class SHyperlink;
class SIpAddrAndPort;
class SIpAddress;
class SLabel;
class SMulti;
class SMultiTuple;
class SMultilineString;
class SNetwork;
class SNot;
class SNumBar;
class SNumFlag;
class SNumber;
class SNumberTable;
class SObject;
class SOpt;
class SPacket;
class SPassword;
class SScript;
class SSecret;
class SSeparator;
class SSet;
class SStatus;
class SStatusBar;
class SString;
class SStringArray;
class STab;
class STable;
class SToggle;
class SToolbar;
class STristate;
class STuple;
class SUnion;
class Slot;

namespace kindview {

// What a slot without view code of its own shows: no field, column or button.
// gen/slots/win/views.cpp
IView* view(Slot& self, Skin* label, void* record, bool readOnly);
IView* trackedView(Slot& self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(Slot& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(Slot& self);
void addColumn(Slot& self, Skin* label, ITablePane* pane);
IView* addToToolbar(Slot& self, IWindow* toolbar, int index, Skin* label, void* record);

// gen/slots/win/activation.cpp
void addColumn(AActivationSlot& self, Skin* label, ITablePane* pane);

// gen/slots/win/addresses.cpp
IView* view(SIpAddress& self, Skin* label, void* record, bool readOnly);
IView* view(SNetwork& self, Skin* label, void* record, bool readOnly);
IView* view(SAddress& self, Skin* label, void* record, bool readOnly);
IView* view(SIpAddrAndPort& self, Skin* label, void* record, bool readOnly);
void addColumn(SIpAddrAndPort& self, Skin* label, ITablePane* pane);

// gen/slots/win/embedded.cpp
void addToPane(SObject& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(STable& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(SNumberTable& self, Skin* label, void* record, bool readOnly);

// gen/slots/win/filters.cpp
void addColumn(SFilter& self, Skin* label, ITablePane* pane);
void addToPane(SDoit& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SDoit& self, Skin* label, ITablePane* pane);
IView* addToToolbar(SDoit& self, IWindow* toolbar, int index, Skin* label, void* record);

// gen/slots/win/flags.cpp
IView* view(SBool& self, Skin* label, void* record, bool readOnly);
IView* view(STristate& self, Skin* label, void* record, bool readOnly);
void addToPane(SToggle& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(AStateSlot& self, Skin* label, ITablePane* pane);
IView* view(SActive& self, Skin* label, void* record, bool readOnly);
void addColumn(SFlag& self, Skin* label, ITablePane* pane);
void addColumn(SNumFlag& self, Skin* label, ITablePane* pane);
void addColumn(SActive& self, Skin* label, ITablePane* pane);

// gen/slots/win/groups.cpp
void addToPane(SGroup& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SGroup& self, Skin* label, ITablePane* pane);
void addToPane(SContextMenu& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* addToToolbar(SContextMenu& self, IWindow* toolbar, int index, Skin* label, void* record);
void addColumn(SContextMenu& self, Skin* label, ITablePane* pane);
void addToPane(SStatus& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SStatus& self, Skin* label, ITablePane* pane);
void addToPane(SStatusBar& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SStatusBar& self, Skin* label, ITablePane* pane);
IView* view(SGraph& self, Skin* label, void* record, bool readOnly);
ITableColumn* makeColumn(SGraph& self);
IView* trackedView(SGraphBox& self, Skin* label, void* record, bool readOnly, Views* views);

// gen/slots/win/layout.cpp
IView* view(SSeparator& self, Skin* label, void* record, bool readOnly);
void addToPane(SButtonSep& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(SLabel& self, Skin* label, void* record, bool readOnly);
void addToPane(STab& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(SAbout& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(SDeck& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SDeck& self, Skin* label, ITablePane* pane);
IView* trackedView(SToolbar& self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(SToolbar& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addToPane(SGrid& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
void addColumn(SGrid& self, Skin* label, ITablePane* pane);
IView* view(SGridCell& self, Skin* label, void* record, bool readOnly);
IView* view(SNumBar& self, Skin* label, void* record, bool readOnly);
void addColumn(STab& self, Skin* label, ITablePane* pane);

// gen/slots/win/multi.cpp
IView* view(SMulti& self, Skin* label, void* record, bool readOnly);
IView* view(SMultiTuple& self, Skin* label, void* record, bool readOnly);

// gen/slots/win/numbers.cpp
IView* trackedView(SSet& self, Skin* label, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(SFixedPoint& self);

// gen/slots/win/structured.cpp
IView* view(SUnion& self, Skin* label, void* record, bool readOnly);
IView* trackedView(SUnion& self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(SUnion& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* view(STuple& self, Skin* label, void* record, bool readOnly);
void addColumn(STuple& self, Skin* label, ITablePane* pane);
IView* view(SEnum& self, Skin* label, void* record, bool readOnly);
void addToPane(SEnum& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);

// gen/slots/win/times.cpp
IView* view(SBigNumber& self, Skin* label, void* record, bool readOnly);
IView* view(SAge& self, Skin* label, void* record, bool readOnly);

// gen/slots/win/views.cpp
IView* view(ATextSlot& self, Skin* label, void* record, bool readOnly);
void addToPane(ATextSlot& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(ATextSlot& self);
IView* view(SString& self, Skin* label, void* record, bool readOnly);
IView* view(SSecret& self, Skin* label, void* record, bool readOnly);
ITableColumn* makeColumn(SSecret& self);
IView* view(SPassword& self, Skin* label, void* record, bool readOnly);
IView* view(SScript& self, Skin* label, void* record, bool readOnly);
IView* view(SMultilineString& self, Skin* label, void* record, bool readOnly);
IView* view(SPacket& self, Skin* label, void* record, bool readOnly);
IView* view(SStringArray& self, Skin* label, void* record, bool readOnly);
IView* view(SHyperlink& self, Skin* label, void* record, bool readOnly);
IView* view(SNumber& self, Skin* label, void* record, bool readOnly);
ITableColumn* makeColumn(SPassword& self);

// gen/slots/win/wrappers.cpp
IView* trackedView(SAlias& self, Skin* label, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(SColumnAlias& self);
void addToPane(SAutoSet& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
IView* trackedView(SOpt& self, Skin* label, void* record, bool readOnly, Views* views);
void addToPane(SOpt& self, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(SOpt& self);
IView* view(SNot& self, Skin* label, void* record, bool readOnly);
IView* trackedView(SNot& self, Skin* label, void* record, bool readOnly, Views* views);
ITableColumn* makeColumn(SNot& self);

}  // namespace kindview
