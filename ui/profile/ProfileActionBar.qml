import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The profile's actions: editing the own profile and photo, a group's members and adding to
// it, and adding or removing another user as a contact. At most two exist at a time.
CentredButtonRow {
    id: bar
    objectName: "profile_action_bar"

    required property AccountPart account
    required property ChatsPart chats

    Loader {
        active: bar.chats.profile_is_own
        visible: active
        sourceComponent: TextButton {
            objectName: "edit_profile_button"
            text: "Изменить профиль"
            primary: false
            onClicked: bar.account.on_edit_profile() // qmllint disable unqualified
        }
    }
    Loader {
        active: bar.chats.profile_is_own
        visible: active
        sourceComponent: TextButton {
            objectName: "change_photo_button"
            text: "Сменить фото"
            primary: false
            onClicked: bar.account.on_pick_photo() // qmllint disable unqualified
        }
    }
    Loader {
        active: bar.chats.profile_is_group_or_channel
        visible: active
        sourceComponent: TextButton {
            objectName: "members_button"
            text: "Участники"
            primary: false
            onClicked: bar.chats.on_open_members() // qmllint disable unqualified
        }
    }
    Loader {
        active: bar.chats.profile_is_group_or_channel && bar.chats.profile_shows_members
        visible: active
        sourceComponent: TextButton {
            objectName: "add_members_button"
            text: "Добавить"
            primary: false
            onClicked: bar.chats.on_open_add_members() // qmllint disable unqualified
        }
    }
    // The label follows the contact flag in place; the button stays usable while the
    // program's request runs (a second click asks again).
    Loader {
        active: bar.chats.profile_not_me
        visible: active
        sourceComponent: TextButton {
            objectName: "contact_toggle_button"
            text: bar.chats.profile_in_contacts ? "Убрать из контактов" : "В контакты" // qmllint disable unqualified
            primary: false
            onClicked: bar.chats.on_toggle_contact() // qmllint disable unqualified
        }
    }
}
