// The traffic monitor's drill-down. The device describes its traffic monitor
// as the query "Torch" of the service "Torch" in the group "Tools": filter
// and grouping fields, and a table of flows. Activating a cell of a flow
// narrows the filter to that flow's value and widens the grouping, then runs
// the query again, so the user can follow one flow down from a busy link.
#pragma once

#include "gen/slots/activation.h"

class CQuery;
class IObject;

namespace torch {
// Result columns of the drill-down, counted from the first data column as
// the table reports them; -1 is an activation outside the columns (Enter).
constexpr int kProtocolColumn = 1;
constexpr int kSourceColumn = 2;
constexpr int kDestinationColumn = 3;
constexpr int kVlanColumn = 4;
constexpr int kNoColumn = -1;
}  // namespace torch

// Changes the query's parameter object for the activation of column in row;
// nothing without a row. Values the device did not describe, or described
// with another kind, are left alone.
void applyTorchDrill(IObject* row, int column, IObject* parameters);

// A hidden reply slot of the "Torch" query: no name, no value, no column.
// It hears the cells of the result tables activated.
class TorchDrillSlot : public AActivationSlot {
public:
    explicit TorchDrillSlot(CQuery* query);
    ~TorchDrillSlot() override;
    void activated(IObject* row, int column) override { activate(row, column); }

    // Stops the current run, changes the parameters and runs the query again
    // with them; nothing without a row.
    void activate(IObject* row, int column);

private:
    CQuery* query;  // owns this slot through its reply list
};

// Adds the drill-down to the described "Torch" query of the service "Torch"
// in the group "Tools", once. A description without them (an older device) gets nothing.
void addTorchAdditions();
