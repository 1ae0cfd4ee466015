import QtQuick

// The card holding a list: its rows with a divider between them, or a line saying it is empty.
Rectangle {
    id: card
    property string emptyText
    property bool empty: false
    default property alias rows: list.data
    width: parent ? parent.width : 400
    height: empty ? emptyLabel.implicitHeight + 32 : list.implicitHeight
    radius: 12
    color: brand.surface
    border.color: brand.border
    border.width: 1
    Text {
        id: emptyLabel
        visible: card.empty
        x: 16
        y: 16
        text: card.emptyText
        color: brand.text2
        font.pixelSize: 12
    }
    Column {
        id: list
        visible: !card.empty
        width: parent.width
    }
}
