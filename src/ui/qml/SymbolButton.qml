import QtQuick

// A plain button showing a small drawn symbol: "trash" or "xmark" (a filled circle with a cross).
Item {
    id: button
    property string symbol: "xmark"
    signal clicked()
    implicitWidth: 18
    implicitHeight: 18

    Rectangle {
        visible: button.symbol === "xmark"
        anchors.centerIn: parent
        width: 15; height: 15; radius: 7.5
        color: brand.text2
        Text { anchors.centerIn: parent; text: "✕"; color: brand.surface; font.pixelSize: 9; font.bold: true }
    }
    Item {
        visible: button.symbol === "trash"
        anchors.centerIn: parent
        width: 12; height: 14
        Rectangle { x: 0; y: 1; width: 12; height: 1.5; color: brand.text2 }
        Rectangle { x: 4; y: 0; width: 4; height: 1.5; color: brand.text2 }
        Rectangle {
            x: 1.5; y: 3.5; width: 9; height: 10; radius: 1.5
            color: "transparent"; border.color: brand.text2; border.width: 1.3
        }
        Rectangle { x: 4.4; y: 5.5; width: 1; height: 6; color: brand.text2 }
        Rectangle { x: 6.6; y: 5.5; width: 1; height: 6; color: brand.text2 }
    }
    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: button.clicked() }
}
