// The Settings window's content: a sidebar with one row per section beside one scrolling page
// that holds the sections one under the other. Choosing a row scrolls the page to its section;
// scrolling the page moves the highlight to the section at the top. The banner sits over the top
// of the page.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property SettingsModel model
    // The section the sidebar highlights, by its key.
    property string selectedSection: "openAI"
    // While the page scrolls itself, what it passes on the way does not move the highlight.
    property bool programmaticScroll: false

    color: Theme.windowBackground

    // The sections in page order: their keys, sidebar labels and sidebar symbols.
    readonly property list<string> sectionKeys: ["openAI", "voice", "dictionary", "hotkeys", "system", "securityPrivacy", "about"]
    readonly property list<string> sectionLabels: ["OpenAI", "Voice", "Dictionary", "Hotkeys", "System", "Security & Privacy", "About"]
    readonly property list<string> sectionSymbols: ["key", "mic", "character.book.closed", "keyboard", "gearshape", "lock.shield", "info.circle"]

    function sectionItem(key: string): Item {
        switch (key) {
        case "voice":
            return voiceSection
        case "dictionary":
            return dictionarySection
        case "hotkeys":
            return hotkeysSection
        case "system":
            return systemSection
        case "securityPrivacy":
            return privacySection
        case "about":
            return aboutSection
        }
        return openAISection
    }

    function scrollTo(key: string) {
        root.programmaticScroll = true
        root.selectedSection = key
        const target = root.sectionItem(key)
        page.contentY = Math.max(0, Math.min(target.y, page.contentHeight - page.height))
        settle.restart()
    }

    // The highlight follows the last section whose top has reached the top of the page.
    function followScroll() {
        if (root.programmaticScroll)
            return
        let current = root.sectionKeys[0]
        for (const key of root.sectionKeys) {
            if (root.sectionItem(key).y <= page.contentY + Theme.settingsPageMargin)
                current = key
        }
        root.selectedSection = current
    }

    Timer {
        id: settle
        interval: Theme.shortAnimationMs
        onTriggered: root.programmaticScroll = false
    }

    Connections {
        target: root.model
        function onNavigationReset() {
            root.scrollTo("openAI")
        }
        function onScrollRequested(sectionKey: string) {
            // The key's place: its section, the keyboard in its row, so a key typed at once goes in.
            if (sectionKey === "apiKey") {
                root.scrollTo("openAI")
                openAISection.takeKeyboardAtKey()
                return
            }
            root.scrollTo(sectionKey)
        }
    }

    SettingsNavigation {
        id: sidebar
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Theme.settingsSidebarWidth
        keys: root.sectionKeys
        labels: root.sectionLabels
        symbols: root.sectionSymbols
        selectedSection: root.selectedSection
        onChosen: key => root.scrollTo(key)
    }

    Flickable {
        id: page
        objectName: "page"
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 2 * Theme.settingsPageMargin
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: root.followScroll()
        Basic.ScrollBar.vertical: Basic.ScrollBar { }

        Column {
            id: content
            x: Theme.settingsPageMargin
            y: Theme.settingsPageMargin
            width: page.width - 2 * Theme.settingsPageMargin
            spacing: Theme.settingsPageMargin

            SettingsOpenAISection {
                id: openAISection
                width: content.width
                model: root.model
            }
            SettingsVoiceSection {
                id: voiceSection
                width: content.width
                model: root.model
            }
            SettingsDictionarySection {
                id: dictionarySection
                width: content.width
                model: root.model
            }
            SettingsHotkeysSection {
                id: hotkeysSection
                width: content.width
                model: root.model
            }
            SettingsSystemSection {
                id: systemSection
                width: content.width
                model: root.model
            }
            SettingsPrivacySection {
                id: privacySection
                width: content.width
                model: root.model
            }
            SettingsAboutSection {
                id: aboutSection
                width: content.width
                model: root.model
            }
        }
    }

    Banner {
        anchors.top: parent.top
        anchors.left: page.left
        anchors.right: parent.right
        anchors.margins: Theme.spacingCard
        overPage: true
        visible: root.model.bannerVisible
        title: root.model.bannerTitle
        detail: root.model.bannerDetail
        error: root.model.bannerIsError
        onDismissed: root.model.dismissBanner()
    }
}
