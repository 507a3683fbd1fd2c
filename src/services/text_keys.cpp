#include "services/text_keys.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pv {
namespace {

// One window's generated keys: the window prefix followed by each control's name,
// letter for letter. The names are those of the controls, misspellings included.
struct GeneratedKeys {
    std::string_view prefix;
    std::vector<std::string_view> controls;
};

const std::vector<GeneratedKeys>& generatedKeys() {
    static const std::vector<GeneratedKeys> tables = {
        // Main window, menu items (captions): the system menu and its recent-container
        // entry, the folder menu, the page menu, the help menu and the tray menu.
        {"form1_",
         {"N_new", "N_open", "N_save", "n_saveas", "N_close", "N_passward", "N_manage",
          "N_bookmark", "N_find", "N_near", "N_option", "N_exit", "n_dohistory"}},
        {"form1_",
         {"N_new_direct", "N_del_direct", "N_rename_direct", "N_cut_direct", "N_copy_direct",
          "N_paste_direct", "N_input_direct", "N_output_direct", "N_propery_direct",
          "N_bookmark_direct", "N_memo_direct", "N_expend", "N_collapse"}},
        {"form1_",
         {"N_open_files", "N_edit_files", "N_input_file", "N_output_file", "N_del_file",
          "N_rename_file", "N_cut_file", "N_copy_file", "N_paste_file", "n_bookmark_file",
          "n_memo_file", "N_propery_file"}},
        {"form1_", {"N_help", "N_quickhelp", "N_mail", "N_http", "N_about"}},
        {"form1_", {"traymenu1", "traymenu2", "traymenu3"}},
        // Main window, tool buttons (hints), the separators included.
        {"form1_",
         {"tb_new", "tb_open", "tb_save", "tb_close", "ToolButton5", "tb_new_direct",
          "tb_del_direct", "ToolButton8", "tb_open_files", "tb_input_file", "tb_del_file",
          "tb_output_file", "ToolButton14", "tb_help"}},
        // Main window, labels: the title and the two status labels. L_date and L_path
        // also give the status prefixes "form1_l_date" and "form1_l_path" put before
        // the creation date and the path: the lookup ignores case, so each is one key.
        {"form1_", {"Label1", "L_date", "L_path"}},
        // Main window: the four menu-bar buttons and the two view check boxes.
        {"form1_", {"sbmenu1", "sbmenu2", "sbmenu3", "sbmenu4", "CheckBox1", "CheckBox2"}},
        // Options dialog: tab sheets, labels, check boxes, radio buttons. Its title
        // and button labels also get generated texts, but fixed keys overwrite them.
        {"form_option_",
         {"Tab1", "Tab2", "Tab3", "view_treeexpand", "view_listview", "skin_date", "view_button",
          "view_status", "view_buttonhint", "safe_emptypassword", "safe_regeditfile",
          "safe_history", "safe_hidelock", "skin_autoskin", "view_listview1", "view_listview2",
          "view_listview3"}},
        // About window: name, version, description, copyright, contact, web, title.
        {"form_about_", {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"}},
        // Password dialog: the two entry labels, the title and three note lines.
        {"form_editpass_", {"Label1", "Label2", "L_caption", "Label4", "Label5", "Label6"}},
        // Properties of a folder and of a page: title and three prefixes of values.
        {"form_directp_", {"Label1", "Label2", "Label3", "L_caption"}},
        {"form_filep_", {"Label1", "Label2", "Label3", "L_caption"}},
    };
    return tables;
}

// Fixed keys, grouped by where they appear. The find, bookmark or memo, message box
// and quick-help windows use fixed keys only.
const std::vector<std::string_view>& fixedKeys() {
    static const std::vector<std::string_view> keys = {
        // Message-box titles and shared button captions.
        "mess_err", "mess_check", "mess_information", "button_ok", "button_cancel",
        // Password dialog: a password the container file cannot hold.
        "form_editpass_mess_unstorable",
        // Main window: folder header, list columns, tree root, new-folder name and
        // the titles of the folder browser.
        "form1_panel14", "form1_listviewDV_0", "form1_listviewDV_1", "form1_listviewDV_2",
        "form1_listviewDV_3", "apptype", "form1_newdirectname", "form1_caption_inputdirectory",
        "form1_caption_outputdirectory",
        // Main window: texts of the transient wait window.
        "form1_wait_input", "form1_wait_manage", "form1_wait_open", "form1_wait_output",
        "form1_wait_paste", "form1_wait_save",
        // Main window: message texts.
        "form1_mess_0lengthfile", "form1_mess_checkdeldirect", "form1_mess_checkdelfile",
        "form1_mess_checkexit", "form1_mess_checkrenamefile", "form1_mess_delrooterr",
        "form1_mess_directexist", "form1_mess_directnameerr", "form1_mess_helperr",
        "form1_mess_inputfileerr", "form1_mess_inputnameerr", "form1_mess_inputnametoolong",
        "form1_mess_openDVerr", "form1_mess_openfileerr", "form1_mess_outputcheck",
        "form1_mess_outputdirectorycheck", "form1_mess_passwarderr", "form1_mess_renamerooterr",
        "form1_mess_samedirectexist", "form1_mess_samefileexist", "form1_mess_samenodeexist",
        // Main window: a page name the rules refuse, and what an export could not write.
        "form1_mess_filenameerr", "form1_mess_filenametoolong", "form1_mess_outputfileerr",
        "form1_mess_outputskipped", "form1_mess_outputmore", "form1_mess_trasherr",
        // Main window: an edited page that could not be stored back, and an edit
        // finished at closing while the editor's window was still open.
        "form1_mess_editgone", "form1_mess_editempty", "form1_mess_editnotstored",
        "form1_mess_editstillopen",
        // Main window: a page that could not be written for showing.
        "form1_mess_viewfileerr",
        // Main window: titles of the new-container dialog and of the password dialog
        // per use, and the messages of recovery and of a copy over the container.
        "form1_caption_newcontainer", "form1_caption_newpassword", "form1_caption_checkpassword",
        "form1_caption_changepassword", "form1_mess_recovered", "form1_mess_backupremoved",
        "form1_mess_saveasself", "form1_mess_backupkeptaside", "form1_mess_backupstale",
        "form1_mess_changewassaved",
        // Main window: settings that cannot be kept, a recent or named container file
        // that has gone, "New container" on an existing one, no mail program or
        // browser; the options dialog's interface language.
        "form1_mess_settingsnotkept", "form1_mess_filemissing", "form1_mess_forgetrecent",
        "form1_mess_containerexists", "form1_mess_mailerr", "form1_mess_httperr",
        "form_option_language",
        // Main window: the progress of a folder import or export, and the files an
        // import left out.
        "form1_wait_inputprogress", "form1_wait_outputprogress", "form1_mess_inputskipped",
        "form1_mess_inputskippedmore",
        // Main window: the progress of a paste, a folder pasted into itself, and a
        // clipboard item that is gone.
        "form1_wait_pasteprogress", "form1_mess_pasteintoitself", "form1_mess_pastegone",
        // Options dialog: title, Apply button, notice on returning to the built-in look.
        "form_option_caption", "form_option_speedbutton3", "formoption_mess_changetodefaultskin",
        // Find dialog: title per mode, search scope boxes, Remove button, message, the
        // search button.
        "form_find_bookmark", "form_find_find", "form_find_near", "form_find_checkbox1",
        "form_find_checkbox2", "form_find_speedbutton3", "form_find_mess_nodenotexists",
        "form_find_bitbtn1",
        // The find window's search in the text of pages.
        "form_find_checkbox3", "form_find_text_stop", "form_find_text_building",
        "form_find_text_none", "form_find_text_off", "form_find_text_failed", "form_find_text_busy",
        "form_find_checkbox4", "form_find_checkbox4_hint", "form_find_index_on",
        "form_find_index_off",
        // Bookmark or memo dialog: title and hint per kind.
        "form_bookmarkormemo_bookmark", "form_bookmarkormemo_bookmarkhint",
        "form_bookmarkormemo_memo", "form_bookmarkormemo_memohint",
        // Message box buttons.
        "form_messbox_button_yes", "form_messbox_button_no", "form_messbox_button_ok",
        // Quick-help window: title, Previous, Next, Close, start-up box.
        "form_quickhelp_caption", "form_quickhelp_speedbutton1", "form_quickhelp_speedbutton2",
        "form_quickhelp_speedbutton3", "form_quickhelp_checkbox1",
        // Names of picture buttons: dialog close boxes and the window buttons.
        "button_close", "form1_Image_min", "form1_Image_max", "form1_Image_normal",
        "form1_Image_exit",
        // Password dialog refusals: caption, empty password, the two differ.
        "form_editpass_mess_caption", "form_editpass_mess_empty", "form_editpass_mess_mismatch"};
    return keys;
}

// Numbered keys: name and description of each delivered skin, 0 the built-in look.
constexpr int kDeliveredSkins = 2;
constexpr std::array<std::string_view, 2> kSkinStems = {"form_option_skin_",
                                                        "form_option_skinmemo_"};

std::vector<std::string> buildInterfaceTextKeys() {
    std::vector<std::string> keys;
    for (const GeneratedKeys& window : generatedKeys()) {
        for (std::string_view control : window.controls) {
            keys.push_back(std::string(window.prefix) + std::string(control));
        }
    }
    for (std::string_view key : fixedKeys()) keys.emplace_back(key);
    for (int r = 0; r < static_cast<int>(Reason::count); ++r) {
        // Some reasons use a message text the windows use as well.
        const char* key = reasonTextKey(static_cast<Reason>(r));
        if (key && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
    }
    for (std::string_view stem : kSkinStems) {
        for (int skin = 0; skin < kDeliveredSkins; ++skin) {
            keys.push_back(std::string(stem) + std::to_string(skin));
        }
    }
    return keys;
}

}  // namespace

const std::vector<std::string>& interfaceTextKeys() {
    static const std::vector<std::string> keys = buildInterfaceTextKeys();
    return keys;
}

const char* reasonTextKey(Reason reason) {
    switch (reason) {
        case Reason::none:
        case Reason::count:
            return nullptr;
        case Reason::noContainer:
            return "store_nocontainer";
        case Reason::notContainer:
            return "form1_mess_openDVerr";
        case Reason::wrongPassword:
            return "form1_mess_passwarderr";
        case Reason::directoryOutsideFile:
            return "store_directoryoutsidefile";
        case Reason::entryOutsidePayload:
            return "store_entryoutsidepayload";
        case Reason::readOnly:
            return "store_readonly";
        case Reason::inUse:
            return "store_inuse";
        case Reason::passwordTooLong:
            return "store_passwordtoolong";
        case Reason::passwordNotStorable:
            return "store_passwordnotstorable";
        case Reason::entryLimit:
            return "store_entrylimit";
        case Reason::sizeLimit:
            return "store_sizelimit";
        case Reason::storedBytesOutside:
            return "store_storedbytesoutside";
        case Reason::noSuchItem:
            return "store_nosuchitem";
        case Reason::notAFolder:
            return "store_notafolder";
        case Reason::notAnItem:
            return "store_notanitem";
        case Reason::targetNotAFolder:
            return "store_targetnotafolder";
        case Reason::folderIntoItself:
            return "store_folderintoitself";
        case Reason::cannotRead:
            return "store_cannotread";
        case Reason::cannotWrite:
            return "store_cannotwrite";
        case Reason::cannotSave:
            return "store_cannotsave";
        case Reason::cannotShorten:
            return "store_cannotshorten";
        case Reason::cannotExamine:
            return "store_cannotexamine";
        case Reason::cannotLock:
            return "store_cannotlock";
        case Reason::cannotSetOwner:
            return "store_cannotsetowner";
        case Reason::cannotSetMode:
            return "store_cannotsetmode";
        case Reason::cannotOpen:
            return "store_cannotopen";
        case Reason::cannotCreateBeside:
            return "store_cannotcreatebeside";
        case Reason::cannotRename:
            return "store_cannotrename";
        case Reason::cannotRemove:
            return "store_cannotremove";
        case Reason::cannotRemoveFolder:
            return "store_cannotremovefolder";
        case Reason::cannotCreateFolder:
            return "store_cannotcreatefolder";
        case Reason::cannotOpenFolder:
            return "store_cannotopenfolder";
        case Reason::cannotSaveFolder:
            return "store_cannotsavefolder";
        case Reason::cannotFind:
            return "store_cannotfind";
        case Reason::cannotReadFolder:
            return "store_cannotreadfolder";
        case Reason::fileEndsEarly:
            return "store_fileendsearly";
        case Reason::alreadyExists:
            return "store_alreadyexists";
        case Reason::symbolicLink:
            return "store_symboliclink";
        case Reason::notRegularFile:
            return "store_notregularfile";
        case Reason::notAFolderOnDisk:
            return "store_notafolderondisk";
        case Reason::otherOwner:
            return "store_otherowner";
        case Reason::keepsBeingReplaced:
            return "store_keepsbeingreplaced";
        case Reason::outOfMemory:
            return "store_outofmemory";
        case Reason::couldNotOpen:
            return "store_couldnotopen";
        case Reason::notOpen:
            return "store_notopen";
        case Reason::isOpenContainer:
            return "store_isopencontainer";
        case Reason::folderMissing:
            return "store_foldermissing";
        case Reason::cannotWriteFile:
            return "store_cannotwritefile";
        case Reason::targetIsFolder:
            return "store_targetisfolder";
        case Reason::hardLinks:
            return "store_hardlinks";
        case Reason::cannotCompactDamaged:
            return "store_cannotcompactdamaged";
        case Reason::noFreeSpace:
            return "store_nofreespace";
        case Reason::sourceMissing:
            return "store_sourcemissing";
        case Reason::sourceNotAFile:
            return "store_sourcenotafile";
        case Reason::sourceEmpty:
            return "store_sourceempty";
        case Reason::sourceChanged:
            return "store_sourcechanged";
        case Reason::unsafeCompanionFolder:
            return "store_unsafecompanionfolder";
        case Reason::unsafeCompanionPath:
            return "store_unsafecompanionpath";
        case Reason::unsafeFileName:
            return "store_unsafefilename";
        case Reason::linkInTheWay:
            return "store_linkintheway";
        case Reason::compactedUnsound:
            return "store_compactedunsound";
        case Reason::cannotWriteBackup:
            return "store_cannotwritebackup";
        case Reason::backupNotAFile:
            return "store_backupnotafile";
        case Reason::backupUnusable:
            return "store_backupunusable";
        case Reason::recoveryBlocked:
            return "store_recoveryblocked";
        case Reason::foreignBackupOfNonContainer:
            return "store_foreignbackupofnoncontainer";
        case Reason::foreignBackupDate:
            return "store_foreignbackupdate";
        case Reason::foreignBackupName:
            return "store_foreignbackupname";
        case Reason::foreignBackupBeyondEnd:
            return "store_foreignbackupbeyondend";
        case Reason::foreignBackupBytes:
            return "store_foreignbackupbytes";
        case Reason::foreignBackupMisfit:
            return "store_foreignbackupmisfit";
        case Reason::backupIsContainer:
            return "store_backupiscontainer";
        case Reason::backupName:
            return "store_backupname";
        case Reason::leftoverRemoved:
            return "store_leftoverremoved";
        case Reason::indexPathLink:
            return "store_indexpathlink";
        case Reason::indexPathForeign:
            return "store_indexpathforeign";
        case Reason::indexPathNotFile:
            return "store_indexpathnotfile";
        case Reason::indexFolderLocked:
            return "store_indexfolderlocked";
        case Reason::indexRemovalPending:
            return "store_indexremovalpending";
        case Reason::notRepresentable:
            return "store_notrepresentable";
        case Reason::unknownCodePage:
            return "store_unknowncodepage";
        case Reason::undecodableText:
            return "store_undecodabletext";
        case Reason::textTooLong:
            return "store_texttoolong";
        case Reason::recodeNotRepresentable:
            return "store_recodenotrepresentable";
        case Reason::recodePasswordTooLong:
            return "store_recodepasswordtoolong";
        case Reason::recodePasswordNotStorable:
            return "store_recodepasswordnotstorable";
        case Reason::importNotNamed:
            return "store_importnotnamed";
        case Reason::importSourceNotAFolder:
            return "store_importsourcenotafolder";
        case Reason::importStopped:
            return "store_importstopped";
        case Reason::fileEmpty:
            return "store_fileempty";
        case Reason::fileVanished:
            return "store_filevanished";
        case Reason::linkLeavesFolder:
            return "store_linkleavesfolder";
        case Reason::linkToFolder:
            return "store_linktofolder";
        case Reason::specialFile:
            return "store_specialfile";
        case Reason::companionFolderLink:
            return "store_companionfolderlink";
        case Reason::exportNameUnusable:
            return "store_exportnameunusable";
        case Reason::exportTargetMissing:
            return "store_exporttargetmissing";
        case Reason::exportRootExists:
            return "store_exportrootexists";
        case Reason::exportRootHoldsContainer:
            return "store_exportrootholdscontainer";
        case Reason::leavesExportFolder:
            return "store_leavesexportfolder";
        case Reason::folderWrittenForOther:
            return "store_folderwrittenforother";
        case Reason::nameUnusableOnDisk:
            return "store_nameunusableondisk";
        case Reason::writtenForOther:
            return "store_writtenforother";
        case Reason::partNotRemoved:
            return "store_partnotremoved";
    }
    return nullptr;
}

const std::vector<std::string>& quickHelpKeys() {
    static const std::vector<std::string> keys = {"showhelp", "helpcount"};
    return keys;
}

}  // namespace pv
