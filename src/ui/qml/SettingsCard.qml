import QtQuick

// A titled group: the title above a rounded card holding the rows.
Column {
    id: section
    property string title
    default property alias rows: body.data
    width: parent ? parent.width : 400
    spacing: 8

    Text {
        x: 2
        text: section.title
        color: brand.text2
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    Rectangle {
        width: parent.width
        height: body.implicitHeight + 16
        radius: 12
        color: brand.surface
        border.color: brand.border
        border.width: 1
        Column {
            id: body
            x: 14
            y: 8
            width: parent.width - 28
            spacing: 4
        }
    }
}
