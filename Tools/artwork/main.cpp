// Makes the artwork the module embeds, in the framework's own formats: the six fonts,
// rasterised with FreeType from the DejaVu faces, the brush set, and the 23 image sets, drawn
// with the framework's bitmap. The build runs it once whenever it or a face changes
// (cmake/KadrinResources.cmake) and embeds what it wrote. The output depends on nothing but the
// faces, so every run writes the same bytes.
//
// Usage: kadrin-artwork <face folder> <output folder> [--preview <folder>]
// Writes <output>/Fonts/<name>.fnt for base, base_b, small, micro, micro-sm and title,
// <output>/Brushes/brushes.bs and <output>/Imagesets/<name>.is for every name of
// ImageSetNames; with --preview also a PNG picture of each set. On an error it writes the
// error's lines to standard error and exits with a non-zero status.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Core/CErrorCode.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "artwork/ArtworkTables.h"
#include "artwork/BrushBuilder.h"
#include "artwork/FontBuilder.h"
#include "artwork/ImageSetBuilders.h"
#include "artwork/PathString.h"
#include "artwork/Preview.h"

namespace {

using namespace qen;
using namespace qen::artwork;

int fail(CErrorCode err) {
  CString text;
  isError(std::move(err), text, true);
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  std::fprintf(stderr, "kadrin-artwork: %s", reinterpret_cast<const char*>(utf8.getData()));
  return 1;
}

CErrorCode makeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec)
    return QEN_ERR({}, getFullName(), "@qenstr_artwork_makeFolder Cannot make the folder '%1'.", pathString(path));
  return {};
}

CErrorCode run(const std::string& faceFolder, const std::string& outFolder, const std::string& previewFolder) {
  const std::string fontFolder = outFolder + "/Fonts", brushFolder = outFolder + "/Brushes";
  const std::string imageSetFolder = outFolder + "/Imagesets";
  for (const std::string& folder : {fontFolder, brushFolder, imageSetFolder, previewFolder})
    if (!folder.empty())
      if (auto err = makeFolder(folder)) return err;

  for (const CFontRecipe& recipe : EmbeddedFonts) {
    const std::string file = fontFolder + "/" + recipe.name + ".fnt";
    CFont font;
    if (auto err = buildFont(recipe, faceFolder, font)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = font.storeSet(pathString(file))) return QEN_ERR(std::move(err), getFullName(), "");
    if (!previewFolder.empty())
      if (auto err = previewFont(recipe, file, previewFolder + "/font-" + recipe.name + ".png")) return err;
  }

  const std::string brushFile = brushFolder + "/brushes.bs";
  CBrushSet brushes;
  if (auto err = buildBrushSet(brushes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = brushes.storeSet(pathString(brushFile))) return QEN_ERR(std::move(err), getFullName(), "");
  if (!previewFolder.empty())
    if (auto err = previewBrushes(brushFile, previewFolder + "/brushes.png")) return err;

  const CArtworkSources sources{faceFolder};
  for (const char* name : ImageSetNames) {
    const std::string file = imageSetFolder + "/" + name + ".is";
    CImageSet set;
    if (auto err = buildImageSet(name, sources, set)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = set.storeSet(pathString(file))) return QEN_ERR(std::move(err), getFullName(), "");
    if (!previewFolder.empty())
      if (auto err = previewImageSet(name, file, fontFolder + "/base.fnt", previewFolder + "/imageset-" + name + ".png"))
        return err;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const bool withPreview = argc == 5 && std::string(argv[3]) == "--preview";
  if (argc != 3 && !withPreview) {
    std::fprintf(stderr, "usage: kadrin-artwork <face folder> <output folder> [--preview <folder>]\n");
    return 2;
  }
  if (auto err = run(argv[1], argv[2], withPreview ? argv[4] : "")) return fail(std::move(err));
  return 0;
}
