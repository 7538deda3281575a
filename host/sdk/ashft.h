// Layouts of the host's function tables, one struct of procedure pointers each.
#pragma once

#include "asprocs.h"

#define ORV_HFT_MEMBER(ret, name, params, args) ret(*name) params;

struct CoreHFTRec { ORV_CORE_PROCS(ORV_HFT_MEMBER) };
struct AcroSupportHFTRec { ORV_ACROSUPPORT_PROCS(ORV_HFT_MEMBER) };
struct CosHFTRec { ORV_COS_PROCS(ORV_HFT_MEMBER) };
struct PDModelHFTRec { ORV_PDMODEL_PROCS(ORV_HFT_MEMBER) };
struct AcroViewHFTRec { ORV_ACROVIEW_PROCS(ORV_HFT_MEMBER) };
struct WinHFTRec { ORV_WIN_PROCS(ORV_HFT_MEMBER) };

#undef ORV_HFT_MEMBER

// Names under which ASExtensionMgrGetHFT offers the tables, and their newest versions.
inline constexpr const char* kAcroSupportHFTName = "AcroSupport";
inline constexpr const char* kCosHFTName = "Cos";
inline constexpr const char* kPDModelHFTName = "PDModel";
inline constexpr const char* kAcroViewHFTName = "AcroView";
inline constexpr const char* kWinHFTName = "Win";

inline constexpr ASVersion kCoreHFTVersion = 0x20000;
inline constexpr ASVersion kAcroSupportHFTVersion = 0x20002;
inline constexpr ASVersion kCosHFTVersion = 0x20002;
inline constexpr ASVersion kPDModelHFTVersion = 0x20003;
inline constexpr ASVersion kAcroViewHFTVersion = 0x20003;
inline constexpr ASVersion kWinHFTVersion = 0x20002;
