// The font libraries the font engine calls (HarfBuzz and its subsetter, FreeType,
// fontconfig, ICU's bidi), loaded the first time a font must be found, read or
// shaped rather than with the plug-in: a run whose stamps use only the standard
// fonts never maps them, nor pays their relocations and start-up (about 2 MiB of
// resident pages). The engine (tfontfinder, topentypeface, tlineshaper) calls them
// as fontlib::name(...), after its entry point has asked fontlib::Loaded().
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <string>
#include <utility>

// Every function the engine calls, with the library that has it. (ICU's names carry
// its version, as its headers rename them; the table takes the renamed ones.)
#define ORV_FONT_LIB_FUNCTIONS(X)                                                                   \
    X(kHarfBuzz, hb_blob_create) X(kHarfBuzz, hb_blob_destroy) X(kHarfBuzz, hb_blob_get_data)       \
    X(kHarfBuzz, hb_blob_get_length) X(kHarfBuzz, hb_buffer_add_utf32)                              \
    X(kHarfBuzz, hb_buffer_clear_contents) X(kHarfBuzz, hb_buffer_create)                           \
    X(kHarfBuzz, hb_buffer_destroy) X(kHarfBuzz, hb_buffer_get_glyph_infos)                         \
    X(kHarfBuzz, hb_buffer_get_glyph_positions) X(kHarfBuzz, hb_buffer_set_direction)               \
    X(kHarfBuzz, hb_buffer_set_language) X(kHarfBuzz, hb_buffer_set_script)                         \
    X(kHarfBuzz, hb_face_create) X(kHarfBuzz, hb_face_destroy) X(kHarfBuzz, hb_face_get_glyph_count) \
    X(kHarfBuzz, hb_face_reference_blob) X(kHarfBuzz, hb_face_reference_table)                      \
    X(kHarfBuzz, hb_font_create) X(kHarfBuzz, hb_font_destroy) X(kHarfBuzz, hb_font_get_glyph_extents) \
    X(kHarfBuzz, hb_font_get_glyph_h_advance) X(kHarfBuzz, hb_font_get_h_extents)                   \
    X(kHarfBuzz, hb_font_get_nominal_glyph) X(kHarfBuzz, hb_font_set_scale)                         \
    X(kHarfBuzz, hb_ot_metrics_get_position) X(kHarfBuzz, hb_set_add) X(kHarfBuzz, hb_shape)        \
    X(kHarfBuzz, hb_unicode_funcs_get_default) X(kHarfBuzz, hb_unicode_general_category)            \
    X(kHarfBuzz, hb_unicode_script)                                                                 \
    X(kHarfBuzzSubset, hb_subset_input_create_or_fail) X(kHarfBuzzSubset, hb_subset_input_destroy)  \
    X(kHarfBuzzSubset, hb_subset_input_glyph_set) X(kHarfBuzzSubset, hb_subset_input_set)           \
    X(kHarfBuzzSubset, hb_subset_input_set_flags) X(kHarfBuzzSubset, hb_subset_or_fail)             \
    X(kFreeType, FT_Done_Face) X(kFreeType, FT_Done_FreeType) X(kFreeType, FT_Get_Font_Format)      \
    X(kFreeType, FT_Get_Postscript_Name) X(kFreeType, FT_Get_Sfnt_Table) X(kFreeType, FT_Init_FreeType) \
    X(kFreeType, FT_New_Memory_Face) X(kFreeType, FT_Select_Charmap)                                \
    X(kFontconfig, FcCharSetCopy) X(kFontconfig, FcCharSetDestroy) X(kFontconfig, FcCharSetHasChar) \
    X(kFontconfig, FcConfigSubstitute) X(kFontconfig, FcDefaultSubstitute) X(kFontconfig, FcFontMatch) \
    X(kFontconfig, FcFontSetDestroy) X(kFontconfig, FcFontSort) X(kFontconfig, FcInit)              \
    X(kFontconfig, FcPatternAddBool) X(kFontconfig, FcPatternAddInteger)                            \
    X(kFontconfig, FcPatternAddString) X(kFontconfig, FcPatternCreate) X(kFontconfig, FcPatternDestroy) \
    X(kFontconfig, FcPatternGetCharSet) X(kFontconfig, FcPatternGetInteger)                         \
    X(kFontconfig, FcPatternGetString) X(kFontconfig, FcStrCmpIgnoreCase)                           \
    X(kIcu, ubidi_close) X(kIcu, ubidi_countRuns) X(kIcu, ubidi_getVisualRun) X(kIcu, ubidi_openSized) \
    X(kIcu, ubidi_setPara)

namespace fontlib {

enum TLibrary { kHarfBuzz, kHarfBuzzSubset, kFreeType, kFontconfig, kIcu, kLibraryCount };

struct TTable {
#define ORV_FONT_LIB_POINTER(inLibrary, inName) decltype(&::inName) inName = nullptr;
    ORV_FONT_LIB_FUNCTIONS(ORV_FONT_LIB_POINTER)
#undef ORV_FONT_LIB_POINTER
};

// Whether the libraries are there: loaded (and every function found) on the first
// ask, in whichever thread asks first; the same answer for the process after that.
bool Loaded();
// Why not, naming the library ("libfreetype.so.6: cannot open shared object
// file ..."); empty once loaded.
const std::string& Problem();
// The functions; only once Loaded() has answered true.
const TTable& Table();

// The engine's calls, as the libraries name them.
#define ORV_FONT_LIB_CALL(inLibrary, inName)                                  \
    template <class... TArgs>                                                 \
    inline decltype(auto) inName(TArgs&&... inArgs)                           \
    {                                                                         \
        return Table().inName(std::forward<TArgs>(inArgs)...);                \
    }
ORV_FONT_LIB_FUNCTIONS(ORV_FONT_LIB_CALL)
#undef ORV_FONT_LIB_CALL

}  // namespace fontlib
