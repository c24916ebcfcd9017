#include "core/file_layer.h"

#include <malloc.h>

#include <cstring>
#include <filesystem>

#include "core/helpers.h"
#include "support/api.h"

namespace zvec_test {
namespace {

// A character that the "C" locale has no multibyte form for, so that a text with it cannot be formatted.
constexpr wint_t kUnprintable = 0x100;

TEST(FileLayer, DeliversTheTextAsItsModeSays) {
  const struct {
    const char* mode;
    const char* delivered;
    bool leavesEarlierBlock;
  } kCases[] = {{"w", "c1", true},   {"a", "abc1", false}, {"a+", "abc1", false},
                {"w+", "c1", false}, {"w+b", "c1", false}, {"nonsense", "c1", true}};
  // The earlier text lies in a block larger than the allocator ever takes from its heap, so that it maps the block by
  // itself. Its count of mapped bytes then tells whether the block was let go; an allocator that keeps no such count,
  // as under the address sanitiser, tells nothing.
  constexpr size_t kMapped = size_t{64} << 20;
  for (const auto& row : kCases) {
    char* out = static_cast<char*>(std::calloc(1, kMapped));
    std::strcpy(out, "ab");
    const MallocPtr<char> earlier(row.leavesEarlierBlock ? out : nullptr);
    const size_t mapped = mallinfo2().hblkhd;
    auto file = rtFOpenInit({"unused", row.mode, &out});
    EXPECT_EQ(rtFPrintf(*file, "%s", ""), 0);  // nothing to add is no failure
    EXPECT_EQ(rtFPrintf(*file, "c%d", 1), 0);
    EXPECT_EQ(zvFilePrintf(*file, "%lc", kUnprintable), ZV_FILE_PRINTF_ERROR);  // and adds nothing
    EXPECT_EQ(rtFClose(std::move(file)), 0);
    EXPECT_STREQ(MallocPtr<char>(out).get(), row.delivered) << row.mode;
    if (mapped >= kMapped) {
      EXPECT_EQ(mallinfo2().hblkhd < mapped, !row.leavesEarlierBlock) << row.mode;
    }
  }
}

TEST(FileLayer, TouchesTheDiskOnlyForFolders) {
  ASSERT_EQ(zvFolderCreate("file_layer_test"), ZV_OK);
  EXPECT_EQ(zvFolderCreate("file_layer_test"), ZV_OK);
  EXPECT_EQ(zvFolderCreate("file_layer_test/no/parent"), ZV_FILE_OPEN_ERROR);

  std::unique_ptr<rtFILE> file;
  EXPECT_EQ(zvFileOpen(file, "file_layer_test/dump", nullptr), ZV_FILE_OPEN_ERROR);
  ASSERT_EQ(zvFileOpen(file, "file_layer_test/dump", "w"), ZV_OK);
  EXPECT_EQ(zvFilePrintf(*file, "text"), ZV_OK);
  EXPECT_EQ(zvFilePrintf(*file, "%lc", kUnprintable), ZV_OK);  // a file that keeps nothing formats nothing
  EXPECT_EQ(rtFPrintf(*file, "%s", "more"), 0);
  EXPECT_EQ(rtFClose(std::move(file)), 0);
  EXPECT_TRUE(std::filesystem::is_empty("file_layer_test"));
  std::filesystem::remove("file_layer_test");
}

TEST(FileLayer, StreamsCopyAFileAndStartAfreshAfterClosingOrOpening) {
  const char* source = "copied";
  RtIfstream in;
  in.open("unused", std::ios_base::in);
  EXPECT_EQ(in.rdbuf(), nullptr);
  in.open("unused", std::ios_base::in, &source);

  char* text = nullptr;
  RtOfstream out;
  out.open("unused", std::ios_base::app, &text);
  out << in.rdbuf();
  out.close();
  out << " and " << 2;
  out.close();
  EXPECT_STREQ(MallocPtr<char>(text).get(), "copied and 2");

  char* fresh = nullptr;
  out << "left over";
  out.open("unused", std::ios_base::out, &fresh);
  out << "fresh";
  out.close();
  EXPECT_STREQ(MallocPtr<char>(fresh).get(), "fresh");
}

}  // namespace
}  // namespace zvec_test
