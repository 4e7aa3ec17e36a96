#pragma once
// The gallery's table: the states of the dialogs beyond their plain picture
// (each dialog of the content gets that one as it opens), made the way the
// game's code fills them, and the elements whose text the game always sets
// in code (their fallen-through id shows only in the plain picture).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DialogGallery {

// A text of the string table (by key) set into an element (by id) with each
// of its markers replaced by a value.
struct MarkedText {
    const char* id;
    const char* key;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> values;
};

// One state of a dialog: texts set into elements (by id) and elements shown
// or hidden, as the dialog's state sets them.
struct State {
    const char* dialog;
    const char* name;
    std::vector<std::pair<const char*, const wchar_t*>> texts = {};
    std::vector<const char*> hide = {};
    std::vector<const char*> show = {};
    // Elements whose row (their parent) is hidden, for rows without ids of their own.
    std::vector<const char*> hideRows = {};
    // Buttons chosen (selected), as a page marks the chosen one of a pair.
    std::vector<const char*> select = {};
    // Texts the state looks up in the string table by key and sets into
    // elements (by id): a key the table lacks is a fault of the content.
    std::vector<std::pair<const char*, const char*>> keyTexts = {};
    // Texts from a player or a server (names, a server's message), which the
    // state shows as they stand, markup and all.
    std::vector<std::pair<const char*, const wchar_t*>> plainTexts = {};
    // Texts from a server of several lines, each line shown as it stands on
    // a line of its own, as a list shows a match's two lines.
    std::vector<std::pair<const char*, std::vector<std::wstring>>> plainLines = {};
    // Pictures set into image elements (by id), such as a row's weather.
    std::vector<std::pair<const char*, const char*>> images = {};
    // The button the state gives the focus, where it moves it from the
    // template's (a list without rows focuses its way back).
    const char* focus = nullptr;
    // Texts of the string table whose markers ("[username]") the state
    // replaces with values, as the game does before it shows them.
    std::vector<MarkedText> marked = {};
};

// A list's rows filled with sample entries, "row0".."rowN" style.
inline std::vector<std::pair<const char*, const wchar_t*>> Rows(std::initializer_list<std::pair<const char*, const wchar_t*>> rows)
{
    return rows;
}

// Every name a state shows is a nick of twenty characters, the longest a
// player can register, and every rank has four digits.
inline const std::vector<State>& States()
{
    static const std::vector<State> states = {
        // The boxes every state opens: a short note, a long error, the
        // server's silence with its retry, a question.
        {"messagebox", "note", {{"message", L"Your run was saved."}}, {}, {}},
        {"messagebox", "error",
         {{"message", L"The server refused the race: your racing licence ran out yesterday. Renew it on the "
                      L"account page and try again."}},
         {},
         {}},
        // The question a game without a version asks before it goes online.
        {"messagebox", "updater", {}, {}, {}, {}, {}, {{"message", "message_updater"}, {"okay", "dialog_update"}}},
        {"networkbox_retry", "error", {{"message", L"The game server does not answer (connection refused)."}}, {}, {}},
        // The wait for a cash match, which names the match's time limits.
        {.dialog = "networkbox", .name = "cash_waiting", .keyTexts = {{"message", "message_cash_waiting"}}},
        {"question", "question", {{"message", L"Use the key bindings stored on the server?"}}, {}, {}},
        {"questionoption", "question",
         {{"message", L"Keep these key bindings on the server too?"}, {"checkboxmessage", L"Keep showing this question"}},
         {},
         {}},
        // A friend's invitation that came in during a race, shown once the
        // player is back.
        {"common_popup", "invitation",
         {{"header", L"Brunhilde_Castelli_7"}, {"line1", L"invites you to a friend match"}, {"line2", L"Demo slope"}},
         {},
         {}},
        {"exit", "question", {{"message", L"Leave the game? Your unsaved run is lost."}}, {}, {}},
        {"yesno", "offer",
         {{"message", L"A cash race at 5 coins against Brunhilde_Castelli_7 is open. Race it?"}, {"yes", L"Yes"}, {"no", L"No"}},
         {},
         {}},
        // The skier page as it opens: the skier's gender chosen, and the
        // focus on it.
        {"optionsplayer", "chosen", {}, {}, {}, {}, {"male"}},
        // The registration's second page with its two choosers set: the
        // longest country name and the ranking the player is listed in.
        {"registration_userdata", "chosen",
         {{"title", L"New account"}, {"pagecounter", L"2/2"}, {"registration_country", L"United Kingdom"},
          {"registration_ranking", L"My country"}},
         {},
         {}},
        // The main menu with the build's version; the profile of a player
        // logged in by name (the log-in button shown, the name set) and of a
        // local profile (no log-in by name: the button hidden).
        {"playmenu_model", "player", {{"playmenu_model_player", L"Konstantin_Oberhofer"}}, {}, {}},
        // The widest nick the field takes: twenty capital Ws.
        {"playmenu_model", "widest_nick", {{"playmenu_model_player", L"WWWWWWWWWWWWWWWWWWWW"}}, {}, {}},
        {"mainmenu", "version", {{"version", L"Version 1.0.3 (demo)"}}, {}, {}},
        // The game's protocol (HTTP) has no log-in by name: the page hides
        // its button for every player.
        {"profile", "logged_in", {{"name", L"Konstantin_Oberhofer"}}, {"profile_login"}, {}},
        {"profile", "logged_out", {{"name", L"Skier"}}, {"profile_login"}, {}},
        {"signup", "logged_out",
         {{"title", L"Play online"},
          {"message", L"Register a new account, or log in with the one you have."},
          {"messageoffline", L"Or go on racing offline."}},
         {},
         {}},
        // The track selection's title and the chosen track's information.
        {"trackselection", "training", {{"title", L"Training"}}, {}, {}},
        {"trackselection_trackinfo", "demo",
         {{"trackname", L"Demo slope"}, {"info", L"600 m, 25 degrees, six gates"}},
         {},
         {}},
        // The ranking: empty before a tournament has results, full with five
        // rows of four-digit ranks and nicks as long as a player can register.
        {"ranking", "empty",
         {{"tournament", L"Demo Cup, week 12"}},
         {"line0", "line1", "line2", "line3", "line4"},
         {"empty"}},
        {"ranking", "full",
         {{"tournament", L"Demo Cup, week 12"},
          {"rank0", L"1234."}, {"name0", L"Konstantin_Oberhofer"}, {"time0", L"1:02.35"},
          {"rank1", L"1235."}, {"name1", L"Bartholomew_Castelli"}, {"time1", L"1:02.87"},
          {"rank2", L"1236."}, {"name2", L"Annemarie_Dimitrova1"}, {"time2", L"1:03.10"},
          {"rank3", L"1237."}, {"name3", L"Maximilian_Eklund_99"}, {"time3", L"1:04.44"},
          {"rank4", L"1243."}, {"name4", L"Friederike_Fontaine2"}, {"time4", L"11:05.02"}},
         {"empty"},
         {}},
        // The player's statistics as the page writes them: the player and the
        // tournament in the title, each match's date, place and time.
        {"playerstats", "full",
         {{"title", L"Konstantin_Oberhofer - Demo Cup, week 12"},
          {"history0", L"12.12.2026 18:40"}, {"history_place0", L"1."}, {"history_time0", L"1:02.35"},
          {"history1", L"11.12.2026 20:15"}, {"history_place1", L"3."}, {"history_time1", L"1:04.80"},
          {"history2", L"10.12.2026 19:02"}, {"history_place2", L"1."}, {"history_time2", L"1:01.95"},
          {"history3", L"09.12.2026 21:44"}, {"history_place3", L"2."}, {"history_time3", L"1:03.12"},
          {"history4", L"08.12.2026 17:30"}, {"history_place4", L"6."}, {"history_time4", L"1:05.47"},
          {"bestgame0", L"10.12.2026 19:02"}, {"bestgame_place0", L"1."}, {"bestgame_time0", L"1:01.95"}},
         {},
         {}},
        // The sponsor's ranking, ten rows as the ad server sends them.
        {"ad_ranking_top", "full",
         {{"rank0", L"1234"}, {"name0", L"Konstantin_Oberhofer"}, {"time0", L"1:02.35"}, {"percent0", L"100%"},
          {"rank1", L"1235"}, {"name1", L"Brunhilde_Castelli_7"}, {"time1", L"1:02.87"}, {"percent1", L"99%"},
          {"rank2", L"1236"}, {"name2", L"Annemarie_Dimitrova1"}, {"time2", L"1:03.10"}, {"percent2", L"99%"},
          {"rank3", L"1237"}, {"name3", L"Maximilian_Eklund_99"}, {"time3", L"1:04.44"}, {"percent3", L"97%"},
          {"rank4", L"1238"}, {"name4", L"Friederike_Fontaine2"}, {"time4", L"1:05.02"}, {"percent4", L"96%"},
          {"rank5", L"1239"}, {"name5", L"Gottfried_Gruber_123"}, {"time5", L"1:05.90"}, {"percent5", L"95%"},
          {"rank6", L"1240"}, {"name6", L"Gottfried_Holmgren_7"}, {"time6", L"1:06.13"}, {"percent6", L"94%"},
          {"rank7", L"1241"}, {"name7", L"Hildegard_Ivanova_88"}, {"time7", L"1:07.70"}, {"percent7", L"92%"},
          {"rank8", L"1242"}, {"name8", L"Ingeborg_Jansen_1987"}, {"time8", L"1:08.01"}, {"percent8", L"92%"},
          {"rank9", L"1243"}, {"name9", L"Jonas_Kowalski_12345"}, {"time9", L"1:09.56"}, {"percent9", L"90%"}},
         // The demo's editions name no flags: the rows' flags stay hidden.
         {"flag0", "flag1", "flag2", "flag3", "flag4", "flag5", "flag6", "flag7", "flag8", "flag9"},
         {}},
        // The online start menu's friends: three friends with times, the
        // other rows hidden as the page hides rows past the list.
        {"race_friends", "three_friends",
         {{"rank0", L"1234"}, {"name0", L"Konstantin_Oberhofer"}, {"time0", L"1:02.35"}, {"ghost0", L""}, {"remove0", L""},
          {"rank1", L"1235"}, {"name1", L"Brunhilde_Castelli_7"}, {"time1", L"1:02.87"}, {"ghost1", L""}, {"remove1", L""},
          {"rank2", L"1247"}, {"name2", L"Annemarie_Dimitrova1"}, {"time2", L"1:10.03"}, {"ghost2", L""}, {"remove2", L""},
          {"rank3", L""}, {"name3", L""}, {"time3", L""},
          {"rank4", L""}, {"name4", L""}, {"time4", L""},
          {"rank5", L""}, {"name5", L""}, {"time5", L""}},
         {"ghost3", "remove3", "ghost4", "remove4", "ghost5", "remove5"},
         {}},
        {"friend_add_list", "three_found",
         {{"name0", L"Schneekoenigin_Alpen"}, {"name1", L"Konstantin_Oberhofer"}, {"name2", L"Annabel_Wintersport2"}},
         {"name3", "name4", "name5", "name6", "name7", "name8", "name9"},
         {}},
        // A friend's match invitation: the inviter (no status) and two more
        // players, the second away from the chat (its status shown).
        {.dialog = "friendmatch_received",
         .name = "three_players",
         .texts = {{"player_nick0", L"Konstantin_Oberhofer"}, {"player_nick1", L"Brunhilde_Castelli_7"},
                   {"player_nick2", L"Annemarie_Dimitrova1"}},
         .hide = {"player_status0", "player_status1", "friendmatch_received_line_rep3", "friendmatch_received_line_rep4"},
         .marked = {{"title", "friendmatch_received_heading", {{L"[username]", L"Konstantin_Oberhofer"}}}}},
        // The friend-match page with the track its match is raced on and
        // two friends, one of them invited.
        {"friendmatch_create", "track_shown",
         {{"track", L"Track: Demo slope"}, {"friend0", L"Konstantin_Oberhofer"}, {"invited0", L"Brunhilde_Castelli_7"}},
         {"friend1", "friend2", "friend3", "friend4", "invited1", "invited2", "invited3", "invited4"},
         {}},
        // The online race's lobby with the match record.
        {"race_lobby", "waiting",
         {{"message", L"Waiting for your opponent ..."}, {"timeout", L"0:45"}, {"win_value", L"12"},
          {"loss_value", L"7"}, {"draw_value", L"1"}, {"refuse_value", L"0"}},
         {},
         {}},
        // The tournament page with the player's limits and strength.
        {"tournament", "values",
         {{"opponent", L"Choose your opponent"}, {"maxwin_value", L"25"}, {"maxloss_value", L"10"},
          {"mystrength_value", L"1450"}},
         {},
         {}},
        // The countdown after a pause.
        {"race_resume", "countdown", {{"message", L"The race goes on in"}, {"countdown", L"3"}}, {}, {}},
        // The race's HUD values.
        {"hud_splittime", "ghost", {{"playername", L"Wintersportler_Zwei2"}, {"playertime", L"0:31.27"}, {"ghostname", L"Konstantin_Oberhofer"},
                                    {"ghosttime", L"-0:00.48"}}, {}, {}},
        // A disqualified run's card in the TV view and in its replay, and
        // the split card of a run whose ghost was disqualified: the word
        // stands where the time would.
        {.dialog = "hud_focus",
         .name = "disqualified",
         .texts = {{"playername", L"Wintersportler_Zwei2"}},
         .keyTexts = {{"playertime", "hud_disqualified"}}},
        {.dialog = "hud_splittime",
         .name = "ghost_disqualified",
         .texts = {{"playername", L"Wintersportler_Zwei2"}, {"playertime", L"0:31.27"}, {"ghostname", L"Konstantin_Oberhofer"}},
         .keyTexts = {{"ghosttime", "hud_disqualified"}}},
        {"hud_time", "running", {{"time", L"0:42.16"}}, {}, {}},
        {"hud_time_hidden", "running", {{"time", L"0:42.16"}}, {}, {}},
        // The video race's help beside its track selection.
        {"trackselection_videohelp", "video",
         {{"message", L"Pick the track and the weather of your video. Next you choose the runs to film and the "
                      L"camera."}},
         {},
         {}},
        {"hud_kmh", "running", {{"kmh", L"87"}}, {}, {}},
        {"hud_jump", "jump", {{"distance", L"23.4 m"}}, {}, {}},
        {"hud_trackpos", "running", {{"pos", L"3 / 12"}}, {}, {}},
        // The replay bar at double speed, just after a change to the camera
        // with the longest name.
        {"race_replayer", "playing", {{"speed", L"2x"}}, {}, {}, {}, {}, {{"cameraname", "dialog_camera_thirdperson1"}}},
        // The chat button as the game shows it: before the pairing its one
        // toggle says so; paired, the other toggle, with the new-message mark
        // when a message waits.
        {.dialog = "xmpp_button", .name = "not_paired", .hide = {"toggle_client", "newmsg"}},
        {.dialog = "xmpp_button", .name = "paired", .hide = {"toggle_client_nc", "newmsg"}},
        {.dialog = "xmpp_button", .name = "paired_message", .hide = {"toggle_client_nc"}},
        // The chat client's panes as the chat program fills them: a roster of
        // three contacts, a chat, a search with two results, two group races.
        {"xmpp_roster_pane", "three_contacts",
         {{"own_contact_displayname", L"Wintersportler_Zwei2"}, {"own_contact_status", L"Training for the cup"},
          {"contact_displayname0", L"Schneekoenigin_Alpen"}, {"contact_displayname1", L"Brunhilde_Castelli_7"}, {"contact_displayname2", L"Annemarie_Dimitrova1"}},
         // Of the marks and of the open and close buttons one shows at a
         // time, as the roster shows them. No contact's details are open, so
         // their panel is hidden, and three contacts need no scrolling.
         {"contact_icon_qm0", "contact_icon_cs0", "contact_details_close0", "contact_icon_newmsg1",
          "contact_icon_cs1", "contact_details_close1", "contact_icon_newmsg2", "contact_icon_qm2",
          "contact_details_close2", "contact_details", "scroll_up", "scroll_down", "slider", "slider_track"},
         {},
         {"contact_displayname3", "contact_displayname4", "contact_displayname5", "contact_displayname6",
          "contact_displayname7", "contact_displayname8", "contact_displayname9"}},
        {"xmpp_chat_pane", "chat",
         {{"title", L"Schneekoenigin_Alpen"}, {"messages", L"Schneekoenigin_Alpen: Race at eight?<br/>Wintersportler_Zwei2: Yes, on the demo slope."}},
         {},
         {}},
        {"xmpp_search_pane", "two_found",
         {{"platform", L"Ski Racing"}, {"res_text0", L"Schneekoenigin_Alpen"}, {"res_text1", L"Annabel_Wintersport2"}},
         // "add" shows until it is pressed; "confirm" and "abort" then take its place.
         {"confirm0", "abort0", "confirm1", "abort1"},
         {},
         {"res_text2", "res_text3"}},
        {"xmpp_grouprace_pane", "two_races",
         {{"groupname0", L"Ski club"}, {"track0", L"Demo slope"}, {"time0", L"Sat 18:00, 90 min"},
          {"groupname1", L"Night owls"}, {"track1", L"Demo slope"}, {"time1", L"Sun 21:30, 60 min"}},
         {},
         {},
         {"groupname2", "track2", "groupname3", "track3"}},
        // A private tournament's result, with the time left as the game writes it (hours).
        {"race_result", "private_tournament", {{"remaining", L"23:59:59"}}, {"international", "national"}, {}, {}, {},
         {{"remaining_title", "dialog_time_remaining"}}},
        // The ghost choosers on a chosen ghost: the kind of run and the
        // ghost's nick, which must stay whole on its line.
        {"race_ghost", "chosen", {{"racetype_value", L"Qualifying"}, {"search_value", L"Wintersportler_Zwei2"}}, {}, {}},
        {"race_ghost_train", "chosen", {{"racetype_value", L"Training"}, {"search_value", L"Wintersportler_Zwei2"}}, {}, {}},
        {"race_replayghosts", "chosen", {{"racetype_value", L"Qualifying"}, {"search_value", L"Wintersportler_Zwei2"}}, {}, {}},
        {"race_videomenu_options", "tv",
         {{"cameralist", L"TV camera"}, {"preset", L"Custom"}, {"resolution", L"1024x768"}, {"bitrate", L"1000"}},
         {},
         {}},
        {"race_videomenu_ghosts", "two_runs",
         {{"run0", L"Wintersportler_Zwei2"}, {"run1", L"Konstantin_Oberhofer"}, {"racetype_value", L"Training"},
          {"search_value", L"Brunhilde_Castelli_7"}},
         {},
         {},
         {"run2", "run3", "run4"}},
        // The help pages: the first chapter's first section, and the online
        // chapter, which has one section only (the others hidden).
        {.dialog = "helpmenu",
         .name = "basics_keys",
         .hide = {"sub2"},
         .keyTexts = {{"title", "helpmenu_title"}, {"chap0", "help_chap0"}, {"chap1", "help_chap1"},
                      {"chap2", "help_chap2"}, {"sub0", "help_chap0_sub0"}, {"sub1", "help_chap0_sub1"},
                      {"message", "help_chap0_sub0_msg"}}},
        {.dialog = "helpmenu",
         .name = "online",
         .hide = {"sub1", "sub2"},
         .select = {"chap2", "sub0"},
         .keyTexts = {{"title", "helpmenu_title"}, {"chap0", "help_chap0"}, {"chap1", "help_chap1"},
                      {"chap2", "help_chap2"}, {"sub0", "help_chap2_sub0"}, {"message", "help_chap2_sub0_msg"}}},
        // Registration's first page as a new player fills it (the edit
        // buttons hidden), and as a logged-in player edits the account (the
        // password fields hidden).
        {.dialog = "registration_main",
         .name = "new_account",
         .texts = {{"pagecounter", L"1/2"}, {"registration_nickname", L"Wintersportler_Zwei2"},
                   {"registration_password", L"powder42"}, {"registration_confirm", L"powder42"},
                   {"registration_nickname_size", L"3 - 20 characters"},
                   {"registration_password_size", L"4 - 32 characters"},
                   {"registration_confirm_size", L"4 - 32 characters"}},
         .hide = {"edit", "edit_help"},
         .keyTexts = {{"title", "registration_title"}, {"text0", "registration_infos_text0"}}},
        {.dialog = "registration_main",
         .name = "edit_account",
         .texts = {{"pagecounter", L"1/2"}, {"registration_nickname", L"Wintersportler_Zwei2"},
                   {"registration_nickname_size", L"3 - 20 characters"}},
         .hide = {"label_password", "registration_password_size", "registration_password", "confirm", "registration_confirm_size",
                  "registration_confirm"},
         .keyTexts = {{"title", "dialog_editdata"}, {"edit_help", "registration_edit_help"},
                      {"text0", "registration_infos_text0"}}},
        // The second page filled in, with the first country and ranking of
        // the lists; and as a logged-in player edits it.
        {.dialog = "registration_userdata",
         .name = "filled",
         .texts = {{"pagecounter", L"2/2"}, {"registration_name", L"Schneekoenigin_Alpen"}, {"registration_surname", L"Berger"},
                   {"registration_email", L"anna.berger@example.org"}, {"registration_birthyear", L"1994"},
                   {"registration_birthmonth", L"7"}, {"registration_birthday", L"23"},
                   {"registration_street", L"Bergstrasse"}, {"registration_streetnumber", L"12a"},
                   {"registration_zip", L"8001"}, {"registration_place", L"Zurich"}},
         .keyTexts = {{"title", "registration_title"}, {"registration_country", "country41"},
                      {"registration_ranking", "registration_ranking0"}}},
        {.dialog = "registration_userdata",
         .name = "edit_account",
         .texts = {{"pagecounter", L"2/2"}, {"registration_name", L"Konstantin"},
                   {"registration_surname", L"Oberhofer-Wasserfallner"},
                   {"registration_email", L"konstantin.oberhofer-wasserfallner@example.org"},
                   {"registration_birthyear", L"1987"}, {"registration_birthmonth", L"12"},
                   {"registration_birthday", L"31"}, {"registration_street", L"Obere Hauptstrasse"},
                   {"registration_streetnumber", L"117b"}, {"registration_zip", L"A-6020"},
                   {"registration_place", L"Innsbruck"}},
         .keyTexts = {{"title", "dialog_editdata"}, {"register", "dialog_save"},
                      {"registration_country", "country44"}, {"registration_ranking", "registration_ranking1"}}},
        // The country chooser's one page: the content's seven countries in
        // the order of their names, the other places hidden.
        {.dialog = "registration_country",
         .name = "countries",
         .texts = {{"pagecounter", L"1/1"}},
         .hide = {"country7", "country8", "country9", "country10", "country11", "country12", "country13",
                  "country14", "country15", "country16", "country17", "country18", "country19", "country20",
                  "country21", "country22", "country23"},
         .keyTexts = {{"country0", "country43"}, {"country1", "country33"}, {"country2", "country49"},
                      {"country3", "country39"}, {"country4", "country41"}, {"country5", "country44"},
                      {"country6", "country1"}}},
        // The cash start menu's pages as the local server's update fills
        // them: the lobby with two of the player's matches and with none,
        // the skis, the help, a match's details.
        {.dialog = "startmenu_cash_lobby",
         .name = "two_matches",
         .hide = {"nogames", "match2", "match3", "match4"},
         .select = {"lobby", "ante0"},
         .keyTexts = {{"race", "startmenu_cash_race"}, {"challenge", "startmenu_cash_challenge"}},
         .plainTexts = {{"balance_value", L"19.00"}, {"toptime_value", L" 0:58.412"},
                        {"challenger_value", L" 0:57.905 -  1:04.220"}, {"ante0", L"1.00"}, {"ante1", L"5.00"},
                        {"ante2", L"10.00"}},
         .plainLines = {{"match0", {L"Spiel um 5.00, racing", L"ID 17"}},
                        {"match1", {L"Spiel um 1.00, checking", L"ID 15"}}}},
        {.dialog = "startmenu_cash_lobby",
         .name = "no_matches",
         .hide = {"match0", "match1", "match2", "match3", "match4"},
         .select = {"lobby", "ante0"},
         .keyTexts = {{"race", "startmenu_cash_race"}, {"challenge", "startmenu_cash_challenge"},
                      {"nogames", "message_cash_nogames"}},
         .plainTexts = {{"balance_value", L"20.00"}, {"toptime_value", L"-:--.---"},
                        {"challenger_value", L" -:--.--- -  -:--.---"}, {"ante0", L"1.00"}, {"ante1", L"5.00"},
                        {"ante2", L"10.00"}}},
        {.dialog = "startmenu_cash_ski",
         .name = "values",
         .select = {"ski"},
         .keyTexts = {{"race", "startmenu_cash_race"}, {"challenge", "startmenu_cash_challenge"},
                      {"help", "startmenu_cash_lobby_help"}, {"preset0", "startmenu_ski_preset0"},
                      {"preset1", "startmenu_ski_preset1"}, {"preset2", "startmenu_ski_preset2"},
                      {"preset3", "startmenu_ski_preset3"}, {"carve", "startmenu_ski_carve"},
                      {"grip", "startmenu_ski_grip"}, {"speed", "startmenu_ski_speed"},
                      {"points", "startmenu_ski_points"}},
         .plainTexts = {{"carve_value", L"35%"}, {"grip_value", L"50%"}, {"speed_value", L"15%"}, {"max", L"100"}}},
        {.dialog = "startmenu_cash_help",
         .name = "help",
         .select = {"help"},
         .keyTexts = {{"race", "startmenu_cash_race"}, {"challenge", "startmenu_cash_challenge"},
                      {"help", "startmenu_cash_lobby_help"}, {"message", "message_cash_help"}}},
        {.dialog = "startmenu_cash_match",
         .name = "finished",
         .plainTexts = {{"matchid", L"17"}, {"state", L"finished"}, {"date", L"2024-12-12 18:40"},
                        {"ante_title", L"Ante"}, {"ante", L"5.00"}, {"profit", L"4.50"}, {"me_name", L"Wintersportler_Zwei2"},
                        {"me_time", L" 0:58.412"}, {"me_crashes", L"0"}, {"opponent_name", L"Brunhilde_Castelli_7"},
                        {"opponent_time", L" 1:01.037"}, {"opponent_crashes", L"1"}}},
        // A cash race's result, its account boxes with the server's message
        // and the two overlays of the race.
        {.dialog = "cash_result",
         .name = "won",
         .texts = {{"rank0", L"1"}, {"time0", L" 0:58.412"}, {"rank1", L"2"}, {"time1", L" 1:01.037"}},
         .keyTexts = {{"message", "race_result_title"}},
         .plainTexts = {{"name0", L"Wintersportler_Zwei2"}, {"name1", L"Brunhilde_Castelli_7"}}},
        {.dialog = "cash_activate",
         .name = "server_message",
         .plainTexts = {{"message", L"Your cash account is not activated yet. Activate it on the account page, "
                                    L"then come back to the lobby."},
                        {"url", L"account.ro3ski.example.net"}}},
        {.dialog = "cash_account_invalid",
         .name = "server_message",
         .keyTexts = {{"cancel", "dialog_lobby"}},
         .plainTexts = {{"message", L"Your balance does not cover this stake"},
                        {"url", L"account.ro3ski.example.net"}}},
        {.dialog = "onlinetime", .name = "countdown", .plainTexts = {{"time", L" 0:42"}}},
        {.dialog = "onlinetime", .name = "timed_out", .keyTexts = {{"time", "online_timed_out"}}},
        {.dialog = "cash_ante", .name = "stake", .texts = {{"ante", L"5.00"}}},
        // The private tournaments: two the player takes part in (the note
        // hidden, the other rows too), and none.
        {.dialog = "ptselection",
         .name = "two_tournaments",
         .hide = {"message", "pt2", "pt3", "pt4"},
         .keyTexts = {{"track0", "dialog_track_demo"}, {"track1", "dialog_track_demo"}},
         .plainTexts = {{"group0", L"Ski club Alpenrose"}, {"group1", L"Night owls of the north slope"}},
         .images = {{"weather0", "icon_weather_snow"}, {"weather1", "icon_weather_ice"}}},
        {.dialog = "ptselection",
         .name = "none",
         .hide = {"pt0", "pt1", "pt2", "pt3", "pt4"},
         .keyTexts = {{"message", "message_ptselection"}},
         .focus = "back"},
        // The HUD that follows another racer, in the normal and the hardcore
        // form; the hardcore forms of the split times; the starts left in a
        // private tournament and the online race's countdown and its end.
        {.dialog = "hud_focus", .name = "following",
         .plainTexts = {{"playername", L"Brunhilde_Castelli_7"}, {"playertime", L" 0:31.2"}}},
        {.dialog = "hud_focus_hidden", .name = "following",
         .plainTexts = {{"playername", L"Brunhilde_Castelli_7"}, {"playertime", L" 0:31.2"}}},
        {.dialog = "hud_splittime_single", .name = "running",
         .plainTexts = {{"playername", L"Wintersportler_Zwei2"}, {"playertime", L" 0:31.2"}}},
        {.dialog = "hud_splittime_hidden", .name = "ghost",
         .plainTexts = {{"playername", L"Wintersportler_Zwei2"}, {"playertime", L" 0:31.274"}, {"ghostname", L"Konstantin_Oberhofer"},
                        {"ghosttime", L"-0:00.48"}}},
        {.dialog = "hud_splittime_single_hidden", .name = "running",
         .plainTexts = {{"playername", L"Wintersportler_Zwei2"}, {"playertime", L" 0:31.2"}}},
        {.dialog = "hud_starts_left", .name = "three", .plainTexts = {{"starts_left", L"Starts left: 3"}}},
        {.dialog = "hud_onlinetime", .name = "countdown", .texts = {{"time", L" 0:42"}}},
        {.dialog = "hud_onlinetime", .name = "timeout", .keyTexts = {{"time", "message_online_timeout"}}},
        // The key page with the default bindings, named as the player's
        // keyboard names them: named keys from the string table, a letter
        // as itself.
        // The boxes and pages whose texts the game sets as it opens them:
        // the same keys of the string table, with sample values where the
        // game puts a player's, a track's or a server's.
        {.dialog = "acquire", .name = "searching", .texts = {{"servermessage", L""}, {"time", L"00:00"}},
         .keyTexts = {{"message", "transfer_acquire"}}},
        {.dialog = "ad_bonuscodebox", .name = "code",
         .marked = {{"message", "message_bonuscode", {{L"[bonuscode]", L"SKI-7K2Q-DEMO"}}}}},
        {.dialog = "ad_messagebox", .name = "server_message",
         .plainTexts = {{"message", L"Welcome back! The Demo Cup runs until Sunday."}}},
        {.dialog = "ad_networkbox", .name = "not_started",
         .marked = {{"message", "message_tournament_notstarted",
                     {{L"[message]", L"Demo Cup"}, {L"[trackname]", L"Demo slope"}, {L"[startdate]", L"1 Dec"},
                      {L"[stopdate]", L"24 Dec"}}}}},
        {.dialog = "credits_columns", .name = "credits",
         .keyTexts = {{"message1", "credits_message"}, {"message2", "credits_message_zeb"}}},
        {.dialog = "easteregg_monolog", .name = "found", .keyTexts = {{"easteregg_monolog_message", "message_easteregg"}}},
        {.dialog = "helpbox", .name = "main_menu",
         .texts = {{"title", L"Help: Main menu"},
                   {"text", L"Play starts a race; Options change the controls, the picture and the sound."}},
         .keyTexts = {{"message", "helpbox_enable"}}},
        {.dialog = "loading_hint", .name = "hint", .keyTexts = {{"hint", "hint0"}}},
        {.dialog = "monolog", .name = "key", .keyTexts = {{"message", "message_hitkey_escape"}}},
        {.dialog = "nickname", .name = "taken", .texts = {{"nickname_value_size", L"3 - 20 characters"}},
         .keyTexts = {{"title", "message_new_nickname"}}},
        {.dialog = "profile_short", .name = "player", .plainTexts = {{"name", L"Konstantin_Oberhofer"}}},
        {.dialog = "profiledelete", .name = "player",
         .marked = {{"title", "message_delete", {{L"[profilename]", L"Konstantin_Oberhofer"}}}}},
        {.dialog = "race_lobby_info", .name = "waiting", .keyTexts = {{"message", "message_lobby_waiting"}}},
        {.dialog = "race_paused_skipback", .name = "paused", .texts = {{"time", L"0:12.340"}}},
        {.dialog = "race_saverace", .name = "proposed", .texts = {{"saveas_value", L"Run1"}},
         .keyTexts = {{"message", "message_saveracehint"}}},
        {.dialog = "race_ski", .name = "values", .texts = {{"sum", L"100 %"}}},
        {.dialog = "race_startmenu", .name = "training", .keyTexts = {{"title", "dialog_training"}}},
        // The demo's edition names no flag: the start menu hides its place.
        {.dialog = "race_startmenu_profilename",
         .name = "player",
         .hide = {"flag"},
         .plainTexts = {{"profile_name", L"Konstantin_Oberhofer"}}},
        {.dialog = "race_startmenu_trackname", .name = "demo", .keyTexts = {{"track", "dialog_track_demo"}},
         .images = {{"weather", "icon_weather_sun"}}},
        {.dialog = "race_videomenu", .name = "replay", .keyTexts = {{"title", "dialog_replay"}}},
        {.dialog = "tooltip", .name = "weather", .keyTexts = {{"text", "dialog_sun"}}},
        {.dialog = "videonotice", .name = "notice", .keyTexts = {{"message", "message_videonotice"}}},
        // The chat's popup and boxes, about a contact named Anna.
        {.dialog = "xmpp_popup", .name = "online", .keyTexts = {{"text", "xmpp_useronline"}},
         .plainTexts = {{"header", L"Schneekoenigin_Alpen"}}},
        {.dialog = "xmpp_keypress_monolog", .name = "recording", .texts = {{"keys", L"Ctrl+C"}}},
        {.dialog = "xmpp_pref_pane", .name = "shortcut", .texts = {{"shortcut_text", L"Ctrl+C"}}},
        // Two preferences on, as the pane shows them: chosen boxes.
        {.dialog = "xmpp_pref_pane", .name = "two_on", .texts = {{"shortcut_text", L"Ctrl+C"}},
         .select = {"popups", "race"}},
        {.dialog = "xmpp_add_existing_friend", .name = "anna",
         .marked = {{"xmpp_add_existing_friend_text", "xmpp_add_existing_friend_text", {{L"[username]", L"Schneekoenigin_Alpen"}}}}},
        {.dialog = "xmpp_confirm_add_user", .name = "anna",
         .marked = {{"xmpp_confirm_add_user_text", "xmpp_confirm_add_user_text", {{L"[username]", L"Schneekoenigin_Alpen"}}}}},
        {.dialog = "xmpp_confirm_poke_user", .name = "anna",
         .marked = {{"xmpp_confirm_poke_user_text", "xmpp_confirm_poke_user_text", {{L"[username]", L"Schneekoenigin_Alpen"}}}}},
        {.dialog = "xmpp_users_not_associated", .name = "skier",
         .marked = {{"xmpp_users_not_associated_title", "xmpp_users_not_associated_title",
                     {{L"[username]", L"Wintersportler_Zwei2"}}}}},
        {.dialog = "xmpp_association_wrong_pwd", .name = "skier",
         .marked = {{"xmpp_association_wrong_pwd_title", "xmpp_association_wrong_pwd_title",
                     {{L"[username]", L"Wintersportler_Zwei2"}}}}},
        {.dialog = "optionscontrol",
         .name = "default_keys",
         .texts = {{"key_camera", L"C"}, {"key_ghost", L"G"}, {"key_restart", L"R"}},
         .keyTexts = {{"key_left", "key_left"}, {"key_right", "key_right"}, {"key_accel", "key_up"},
                      {"key_break", "key_down"}, {"key_jump", "key_space"}, {"key_rewind", "key_backspace"}}},
    };
    return states;
}

// Dialogs the game shows together, drawn as one screen: a page with what
// lies over it, each dialog filled with a state of the table (none: its
// plain picture), in the order the game opens them (the last drawn on top).
struct Scene {
    const char* name;
    std::vector<std::pair<const char*, const char*>> dialogs;
};

inline const std::vector<Scene>& Scenes()
{
    static const std::vector<Scene> scenes = {
        // The chat client opened from the play menu online: the roster and
        // the pane the player opened from it over the menu and its skier.
        {"chat_over_playmenu",
         {{"playmenu", nullptr}, {"playmenu_model", "player"}, {"xmpp_roster_pane", "three_contacts"},
          {"xmpp_chat_pane", "chat"}}},
        {"search_over_playmenu",
         {{"playmenu", nullptr}, {"playmenu_model", "player"}, {"xmpp_roster_pane", "three_contacts"},
          {"xmpp_search_pane", "two_found"}}},
    };
    return scenes;
}

// Per dialog, the elements (by id, or the base of indexed ids) whose text
// the game always sets in code before the dialog shows, from the state that
// opens it or from its data; the plain picture shows their ids.
inline const std::map<std::string, std::set<std::string>>& CodeSetTexts()
{
    static const std::map<std::string, std::set<std::string>> texts = {
        // Boxes and pages whose message the opening state gives.
        {"achievements", {"message"}},
        {"ad_bonuscodebox", {"message"}},
        {"ad_messagebox", {"message"}},
        {"ad_networkbox", {"message"}},
        {"common_popup", {"header", "line1", "line2"}},
        {"exit", {"message"}},
        {"messagebox", {"message"}},
        {"monolog", {"message"}},
        {"question", {"message"}},
        {"questionoption", {"message", "checkboxmessage"}},
        {"race_lobby_info", {"message"}},
        {"race_saverace", {"message"}},
        {"videonotice", {"message"}},
        {"helpbox", {"title", "text", "message"}},
        {"yesno", {"message", "yes", "no"}},
        {"signup", {"title", "message", "messageoffline"}},
        {"profiledelete", {"title"}},
        {"easteregg_monolog", {"easteregg_monolog_message"}},
        {"loading_hint", {"hint"}},
        {"tooltip", {"text"}},
        {"credits_columns", {"message"}},
        {"xmpp_popup", {"header", "text"}},
        {"xmpp_keypress_monolog", {"keys"}},
        // Titles named after the track, the player or the chosen mode.
        {"mainmenu", {"version"}},
        {"trackselection", {"title"}},
        {"trackselection_videohelp", {"message"}},
        {"trackselection_trackinfo", {"trackname", "info"}},
        {"race_startmenu", {"title"}},
        {"race_startmenu_profilename", {"profile_name"}},
        {"race_startmenu_trackname", {"track"}},
        {"race_videomenu", {"title"}},
        {"playmenu_model", {"playmenu_model_player"}},
        {"profile", {"name"}},
        {"profile_short", {"name"}},
        {"nickname", {"title", "nickname_value_size"}},
        // Lists and values filled from the player's data or the server's answers.
        {"acquire", {"message", "servermessage", "time"}},
        {"ad_ranking_top", {"rank", "name", "time", "percent"}},
        {"cash_account_invalid", {"message", "url"}},
        {"cash_activate", {"message", "url"}},
        {"cash_ante", {"ante"}},
        {"cash_result", {"message", "rank", "name", "time"}},
        {"friend_add_list", {"name"}},
        {"friendmatch_received", {"player_nick"}},
        {"helpmenu", {"chap", "sub", "message"}},
        {"onlinetime", {"time"}},
        {"playerstats", {"history", "history_place", "history_time", "bestgame", "bestgame_place", "bestgame_time"}},
        {"ptselection", {"message", "group", "track"}},
        {"race_friends", {"rank", "name", "time", "ghost", "remove"}},
        {"race_ghost", {"racetype_value", "search_value"}},
        {"race_ghost_train", {"racetype_value", "search_value"}},
        {"race_lobby", {"message", "timeout", "win_value", "loss_value", "draw_value", "refuse_value"}},
        {"race_paused_skipback", {"time"}},
        {"race_replayer", {"cameraname", "speed"}},
        {"race_replayghosts", {"racetype_value", "search_value"}},
        {"race_result", {"remaining_title", "remaining"}},
        {"race_resume", {"message", "countdown"}},
        {"race_ski", {"sum"}},
        {"race_videomenu_ghosts", {"run", "racetype_value", "search_value"}},
        {"race_videomenu_options", {"cameralist", "resolution"}},
        {"ranking", {"rank", "name", "time"}},
        {"registration_country", {"pagecounter", "country"}},
        {"registration_main", {"title", "pagecounter", "registration_nickname_size", "registration_password_size",
                               "registration_confirm_size", "edit_help", "text"}},
        {"startmenu_cash_help", {"message"}},
        {"startmenu_cash_lobby", {"balance_value", "toptime_value", "challenger_value", "ante", "match"}},
        {"startmenu_cash_match", {"matchid", "state", "date", "ante_title", "ante", "profit", "me_name", "me_time", "me_crashes",
                                  "opponent_name", "opponent_time", "opponent_crashes"}},
        {"startmenu_cash_ski", {"carve_value", "grip_value", "speed_value", "max"}},
        {"tournament", {"opponent", "maxwin_value", "maxloss_value", "mystrength_value"}},
        {"xmpp_chat_pane", {"title", "messages"}},
        {"xmpp_grouprace_pane", {"groupname", "track", "time"}},
        {"xmpp_pref_pane", {"shortcut_text"}},
        {"xmpp_roster_pane", {"own_contact_displayname", "own_contact_status", "contact_displayname",
                              "contact_details_status"}},
        {"xmpp_search_pane", {"platform", "res_text"}},
        // The race's HUD values.
        {"hud_focus", {"playername", "playertime"}},
        {"hud_focus_hidden", {"playername", "playertime"}},
        {"hud_jump", {"distance"}},
        {"hud_kmh", {"kmh"}},
        {"hud_onlinetime", {"time"}},
        {"hud_splittime", {"playername", "playertime", "ghostname", "ghosttime"}},
        {"hud_splittime_hidden", {"playername", "playertime", "ghostname", "ghosttime"}},
        {"hud_splittime_single", {"playername", "playertime"}},
        {"hud_splittime_single_hidden", {"playername", "playertime"}},
        {"hud_starts_left", {"starts_left"}},
        {"hud_time", {"time"}},
        {"hud_time_hidden", {"time"}},
        {"hud_trackpos", {"pos"}},
        {"registration_userdata", {"title", "pagecounter", "registration_country", "registration_ranking"}},
    };
    return texts;
}

// Faults of elements that another change mends at the same time, left out
// of the checks until it lands, by dialog and element id.
inline const std::map<std::string, std::set<std::string>>& MendedElsewhere()
{
    static const std::map<std::string, std::set<std::string>> elements = {};
    return elements;
}

// Dialogs the game draws over a bright scene, with the colour found behind
// them there: the cash pages over the pale sky of the cash race's start view,
// the countdown after a pause, the results and the race's start menus over
// the snow. The gallery draws them on that
// colour, so that their texts are measured against what a player sees.
struct Backdrop {
    uint8_t rgb[3];
};
inline const std::map<std::string, Backdrop>& Backdrops()
{
    static const Backdrop paleSky = {{190, 205, 230}};
    static const Backdrop snow = {{236, 240, 250}};
    static const std::map<std::string, Backdrop> backdrops = {
        {"startmenu_cash_lobby", paleSky}, {"startmenu_cash_ski", paleSky}, {"startmenu_cash_help", paleSky},
        // The cash games' boxes lie over the same sky, in the lobby and in the race.
        {"startmenu_cash_match", paleSky}, {"yesno", paleSky}, {"cash_paused", paleSky}, {"cash_result", paleSky},
        {"cash_activate", paleSky}, {"cash_account_invalid", paleSky},
        // The chat button stands at the top right, over the sky of every screen.
        {"xmpp_button", paleSky},
        {"race_resume", snow},
        // The results lie over the finish area's snow and sky, beside the skier.
        {"race_result", snow}, {"race_result_train", snow}, {"race_result_friendmatch", snow},
        {"race_disqualified", snow}, {"ad_ranking_top", snow},
        // The online race's start menu, its pages and its boxes lie over the
        // start's snow and sky.
        {"race_startmenu", snow}, {"race_startmenu_trackname", snow}, {"race_startmenu_profilename", snow},
        {"race_ski", snow}, {"race_friends", snow}, {"race_ghost", snow}, {"race_ghost_train", snow},
        {"race_lobby", snow}, {"race_lobby_info", snow}, {"race_saverace", snow}, {"race_paused_online", snow},
        {"race_giveup", snow}, {"race_ghost_delete", snow}, {"race_videomenu", snow},
    };
    return backdrops;
}

// Dialogs the game never shows as their template stands: it hides some of
// their elements as it opens them, always. Only their states are drawn.
inline const std::set<std::string>& NeverPlain()
{
    // The chat button's two toggles lie over each other: one shows at a time.
    // The profile page, the start menu's name and the sponsor's ranking set
    // their log-in button's and flags' visibility as they open. The roster
    // hides its details panel until a contact's details are opened, and then
    // lays it under that contact.
    static const std::set<std::string> dialogs = {"xmpp_button", "profile", "race_startmenu_profilename",
                                                  "ad_ranking_top", "xmpp_roster_pane"};
    return dialogs;
}

// Dialogs that draw nothing by themselves: the menu's empty backing layer
// (the screen pictures go on its panel), the HUD's map (the course's
// ribbon comes from the loaded track) and the hardcore race's forms of the
// speed and the jump, which show neither.
inline const std::set<std::string>& EmptyByThemselves()
{
    // The ad slots' HUDs show nothing until a banner is served to them.
    static const std::set<std::string> dialogs = {"background",       "hud_map",         "hud_kmh_hidden",
                                                  "hud_jump_hidden",  "ad_playermodel",  "ad_menuback_top",
                                                  "ad_menuback_bottom", "ad_finish_line"};
    return dialogs;
}

} // namespace DialogGallery
