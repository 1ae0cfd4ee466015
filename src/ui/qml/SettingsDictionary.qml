import QtQuick

// Page "Словарь": the personal words that are never converted.
Column {
    id: page
    property string newWord: ""
    width: parent ? parent.width : 400
    spacing: 12

    function add() {
        settings.addWord(page.newWord)
        page.newWord = ""
    }

    Text { text: "Личные слова-исключения"; color: brand.text; font.pixelSize: 14; font.weight: Font.DemiBold }
    Text {
        width: parent.width
        text: "Эти слова QZ Reraduvu никогда не будет автоматически переключать. Слова также добавляются сюда автоматически при откате по Esc."
        color: brand.text2; font.pixelSize: 12; wrapMode: Text.WordWrap
    }
    Row {
        width: parent.width
        spacing: 8
        Rectangle {
            width: parent.width - addWord.width - 8
            height: addWord.height
            radius: 6
            color: brand.bg
            border.color: field.activeFocus ? brand.brandLight : brand.border
            TextInput {
                id: field
                objectName: "newWord"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: brand.text
                selectionColor: brand.brandLight
                font.pixelSize: 13
                text: page.newWord
                onTextEdited: page.newWord = text
                onAccepted: page.add()
            }
            Text {
                anchors.fill: field
                verticalAlignment: Text.AlignVCenter
                visible: field.text.length === 0
                text: "Например: вк, тг, докер, figma…"
                color: brand.text2
                font.pixelSize: 13
            }
        }
        QzButton {
            id: addWord
            objectName: "addWord"
            label: "Добавить"
            prominent: true
            enabled: settings.canAddWord(page.newWord)
            onClicked: page.add()
        }
    }

    ListCard {
        objectName: "wordList"
        empty: settings.userExceptions.length === 0
        emptyText: "Пока нет личных исключений"
        // Rows are made only as they scroll into view: the list may hold many thousands.
        ListView {
            objectName: "wordRows"
            width: parent.width
            height: Math.min(contentHeight, 420)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: settings.userExceptions
            delegate: Column {
                required property string modelData
                required property int index
                width: ListView.view.width
                Divider { visible: index > 0 }
                Item {
                    width: parent.width
                    height: wordText.implicitHeight + 14
                    Text {
                        id: wordText
                        x: 12
                        width: parent.width - 48
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData; color: brand.text; font.pixelSize: 13; font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                    SymbolButton {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "xmark"
                        onClicked: settings.removeWord(modelData)
                    }
                }
            }
        }
    }
}
