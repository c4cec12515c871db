import QtQuick
import QtQuick.Controls
import Tessarine

// Check or Reveal for the cursor square, the current word or the whole puzzle.
AppMenu {
    id: root

    property bool reveal: false
    readonly property string verb: root.reveal ? "Reveal" : "Check"

    signal chosen(bool reveal, int scope)

    MenuItem { text: root.verb + " square"; onTriggered: root.chosen(root.reveal, SolverViewModel.SquareScope) }
    MenuItem { text: root.verb + " word"; onTriggered: root.chosen(root.reveal, SolverViewModel.WordScope) }
    MenuItem { text: root.verb + " puzzle"; onTriggered: root.chosen(root.reveal, SolverViewModel.PuzzleScope) }
}
