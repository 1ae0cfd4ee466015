import QtQuick

// The toggle motif: a capsule outline holding a bar and a ring.
Item {
    id: badge
    property real size: 22
    property color outlineColor: brand.brand
    readonly property real w: 1.35 * size
    readonly property real h: 0.78 * size
    readonly property real line: Math.max(0.105 * size, 1.6)

    width: w + line
    height: Math.max(size, h + line)

    Rectangle {
        anchors.centerIn: parent
        width: badge.w
        height: badge.h
        radius: height / 2
        color: "transparent"
        border.color: badge.outlineColor
        border.width: badge.line
    }
    Row {
        anchors.centerIn: parent
        spacing: 0.2 * badge.w
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: badge.line
            height: 0.34 * badge.h
            radius: badge.line / 2
            color: brand.text
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 0.48 * badge.h
            height: width
            radius: width / 2
            color: "transparent"
            border.color: brand.text
            border.width: badge.line
        }
    }
}
