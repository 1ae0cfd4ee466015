import QtQuick

// Page "Исключения": the applications in which nothing is corrected.
Column {
    id: page
    signal pickRequested()
    width: parent ? parent.width : 400
    spacing: 12

    Item {
        width: parent.width
        height: Math.max(intro.implicitHeight, addApp.implicitHeight)
        Column {
            id: intro
            width: parent.width - addApp.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { text: "Приложения-исключения"; color: brand.text; font.pixelSize: 14; font.weight: Font.DemiBold }
            Text {
                width: parent.width
                text: "В этих программах автопереключение полностью отключено (терминалы, IDE, менеджеры паролей)."
                color: brand.text2; font.pixelSize: 12; wrapMode: Text.WordWrap
            }
        }
        QzButton {
            id: addApp
            objectName: "addApp"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: "Добавить приложение…"
            prominent: true
            onClicked: page.pickRequested()
        }
    }

    ListCard {
        objectName: "excludedList"
        empty: settings.excludedAppRows.length === 0
        emptyText: "Список исключений пуст"
        Repeater {
            model: settings.excludedAppRows
            delegate: Column {
                required property var modelData
                required property int index
                width: parent.width
                Divider { visible: index > 0 }
                Item {
                    width: parent.width
                    height: appTexts.implicitHeight + 16
                    Column {
                        id: appTexts
                        x: 12
                        width: parent.width - 48
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text { width: parent.width; text: modelData.name; color: brand.text; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight }
                        Text { width: parent.width; text: modelData.id; color: brand.text2; font.pixelSize: 11; font.family: "monospace"; elide: Text.ElideMiddle }
                    }
                    SymbolButton {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "trash"
                        onClicked: settings.toggleExcluded(modelData.id)
                    }
                }
            }
        }
    }
}
