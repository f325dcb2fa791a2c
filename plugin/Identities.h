#pragma once
// The identities that bind every host and plug-in built against these contracts. The
// interface identities are the ones declared to Qt's plug-in system (Q_DECLARE_INTERFACE), so
// a plug-in library declares Q_PLUGIN_METADATA(IID "<kTPIInterfaceId>") (moc wants the text
// itself) and a host checks the "IID" of a library's metadata against kTPIInterfaceId. The
// class identities are the "ClassId" class information of the creatable classes.
namespace Plugwell {

inline constexpr char kLibraryId[] = "{C82A795F-DBC6-11D2-8CDD-00E09803BBEF}";

inline constexpr char kTAppInterfaceId[] = "{675BC948-C144-4EB2-A994-01A4B97F3BB4}";
inline constexpr char kTAppV1InterfaceId[] = "{2FC91B3B-33A1-4A07-B4DC-D48543A65359}";
inline constexpr char kTPIInterfaceId[] = "{1E4B6E8D-6729-4399-B6EB-6F15BDD9F10A}";
inline constexpr char kTObjInterfaceId[] = "{42EAF352-CB96-46DF-BAC4-C533A665110D}";
inline constexpr char kTObjHInterfaceId[] = "{C1EBC554-A82A-4607-ABAB-BFEA86B1FB6C}";
inline constexpr char kTCmdHInterfaceId[] = "{21EDAEFA-B8DA-47A7-9C58-1930C9738544}";
inline constexpr char kTBtnHInterfaceId[] = "{199F7217-651C-4F42-911E-589F7B5DD0F8}";

inline constexpr char kTAppClassId[] = "{C82A7961-DBC6-11D2-8CDD-00E09803BBEF}";
inline constexpr char kTPIClassId[] = "{C82A7965-DBC6-11D2-8CDD-00E09803BBEF}";
inline constexpr char kTObjClassId[] = "{B5826099-F405-11D2-ADB3-004005A1290F}";
inline constexpr char kTObjHClassId[] = "{7FFE385C-E2C4-11D2-ADB3-004005A1290F}";
inline constexpr char kTCmdHClassId[] = "{7FFE3852-E2C4-11D2-ADB3-004005A1290F}";
inline constexpr char kTBtnHClassId[] = "{5694E5CD-7828-11D3-A6E7-004005A1290F}";

inline constexpr char kAddOptionsId[] = "{5AE532C5-2E41-4BC5-9155-EB1A6E993315}";
inline constexpr char kUserStatId[] = "{CB52224F-A78D-4BF1-AE30-336809C15F98}";

}  // namespace Plugwell
