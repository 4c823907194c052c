/*
 * Exercises choosing, clearing and reading the launcher's background image, and reading its log as
 * text. Choosing copies the picture into the data folder under a fixed base name and then records
 * that path in the settings; clearing drops the setting and deletes the file only if it is such a
 * copy; reading turns the recorded file into a data URI. The settings live in memory behind two
 * callbacks, so a failed write can be simulated, while the image files are real ones in a
 * temporary folder.
 */
#include "services/shell_files/background.hpp"
#include "services/shell_files/logs.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tarnwick::shell_files {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

struct BackgroundTest : ::testing::Test {
  testing::TempDir dir{"background"};
  fs::path data = dir / "data";
  settings::Settings stored;
  // Counts successful writes only, because the callback returns write_error before it gets here.
  // Zero therefore means the settings were not changed through access.
  int writes = 0;
  std::optional<std::string> write_error;
  // The callbacks capture this, so a test can assign stored or write_error directly and the next
  // call sees it.
  SettingsAccess access{[this] { return stored; },
                        [this](const settings::Settings& s) -> std::expected<void, std::string> {
                          if (write_error) return std::unexpected(*write_error);
                          stored = s;
                          ++writes;
                          return {};
                        }};

  std::expected<std::optional<std::string>, std::string> set(std::optional<std::string> source) {
    return store_background_image(access, data, source);
  }
};

TEST_F(BackgroundTest, CopiesKeepTheGivenExtension) {
  write_file(dir / "plain", "P");
  write_file(dir / "photo.JPG", "J");
  write_file(dir / "pic.webp", "W");

  // A source with no extension is stored as ".png".
  auto r = set((dir / "plain").native());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (data / "background.png").native());
  EXPECT_EQ(stored.background_image_url, *r);

  // The extension keeps its capitals in the copy's name, while the type lookup ignores case. The
  // single byte "J" (0x4A) encodes to "Sg==".
  r = set((dir / "photo.JPG").native());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (data / "background.JPG").native());
  auto uri = background_data_uri(access);
  ASSERT_TRUE(uri);
  EXPECT_EQ(*uri, "data:image/jpeg;base64,Sg==");

  r = set((dir / "pic.webp").native());
  ASSERT_TRUE(r);
  EXPECT_EQ(read_file(data / "background.png"), "P");  // earlier copies stay
  EXPECT_EQ(read_file(data / "background.webp"), "W");
  EXPECT_EQ(stored.background_image_url, (data / "background.webp").native());
  // The three entries are the .png, .JPG and .webp copies.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 3);  // no temporary left
}

TEST_F(BackgroundTest, ChoosingTheCurrentCopyKeepsIt) {
  write_file(dir / "a.png", "image bytes");
  ASSERT_TRUE(set((dir / "a.png").native()));
  // Source and target are now the same file, so a plain copy that first empties its target would
  // destroy the picture. Comparing the bytes, not just the result, catches that.
  auto r = set((data / "background.png").native());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(data / "background.png"), "image bytes");
  // Also through another spelling of the same path.
  r = set((data / "." / "background.png").native());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(data / "background.png"), "image bytes");
}

TEST_F(BackgroundTest, SetFailures) {
  stored.background_image_url = "/kept";
  write_file(dir / "a.png", "x");
  // A NUL would cut the path short, to "a.png".
  const std::string cut = (dir / "a.png").native() + std::string("\0.webp", 6);
  // The six characters are the NUL and ".webp"; the explicit length keeps the literal from ending
  // at the NUL. An empty path, an absent file and the cut name all get the same message.
  for (const std::string& bad : {std::string(), (dir / "missing.png").native(), cut}) {
    auto r = set(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Файл не найден.");
  }
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(stored.background_image_url, "/kept");
  // The source is checked before anything is created, so a refused choice does not even leave a
  // data folder.
  EXPECT_FALSE(fs::exists(data));

  auto r = store_background_image(access, std::unexpected("Не удалось получить папку данных"), (dir / "a.png").native());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось получить папку данных");

  // A folder passes the existence check and fails later, at the copy, so its error text is a
  // different one.
  fs::create_directories(dir / "folder.png");
  r = set((dir / "folder.png").native());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось скопировать файл: ")) << r.error();
  EXPECT_EQ(stored.background_image_url, "/kept");

  write_error = "write failed";
  r = set((dir / "a.png").native());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "write failed");
  // The copy is made before the settings are written, and it is not undone when that write fails.
  EXPECT_EQ(read_file(data / "background.png"), "x");  // the copy stays
}

// Deletion needs a regular file directly inside the data folder with the name of a background
// copy. Anything else is left on disk, yet the setting is cleared in each case.
TEST_F(BackgroundTest, ClearingDeletesOnlyTheOwnCopy) {
  write_file(data / "background.png", "own");
  write_file(data / "settings.json", "{}");
  write_file(data / "sub" / "background.png", "nested");
  write_file(dir / "outside" / "background.png", "outside");
  fs::create_symlink(dir / "outside" / "background.png", data / "background.lnk");

  const std::string kept[] = {
      (dir / "outside" / "background.png").native(),              // somewhere else
      (data / ".." / "outside" / "background.png").native(),       // leads out of the data folder
      (data / "sub" / "background.png").native(),                  // not directly in it
      (data / "settings.json").native(),                           // not a background copy
      (data / "background.lnk").native(),                          // a link, not a regular file
      "background.png",                                            // relative
  };
  for (const auto& path : kept) {
    stored.background_image_url = path;
    auto r = set(std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_FALSE(stored.background_image_url) << path;
  }
  EXPECT_EQ(read_file(dir / "outside" / "background.png"), "outside");
  EXPECT_EQ(read_file(data / "sub" / "background.png"), "nested");
  EXPECT_TRUE(fs::exists(data / "settings.json"));
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(data / "background.lnk"));

  // Unknown data folder: nothing is deleted, the setting is still cleared.
  stored.background_image_url = (data / "background.png").native();
  ASSERT_TRUE(store_background_image(access, std::unexpected("no folder"), std::nullopt));
  EXPECT_TRUE(fs::exists(data / "background.png"));

  // "sub/.." folds back to the data folder, so this does name the own copy and it is deleted. The
  // path is judged after it is resolved, not by its spelling.
  stored.background_image_url = (data / "sub" / ".." / "background.png").native();
  ASSERT_TRUE(set(std::nullopt));
  EXPECT_FALSE(fs::exists(data / "background.png"));
  EXPECT_FALSE(stored.background_image_url);

  write_error = "write failed";
  auto r = set(std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "write failed");
}

TEST_F(BackgroundTest, DataUri) {
  EXPECT_EQ(background_data_uri(access).value(), std::nullopt);  // none set

  write_file(dir / "anim.GIF", "GIF89a");
  // An existing GIF gives no URI and no error; neither does a file that has gone, just below.
  stored.background_image_url = (dir / "anim.GIF").native();
  EXPECT_EQ(background_data_uri(access).value(), std::nullopt);

  stored.background_image_url = (dir / "gone.png").native();
  EXPECT_EQ(background_data_uri(access).value(), std::nullopt);

  write_file(dir / "bitmap.bmp", "hello");
  stored.background_image_url = (dir / "bitmap.bmp").native();
  // A type outside the known list is labelled image/png. "hello" is five bytes, hence the single
  // "=" of padding.
  EXPECT_EQ(background_data_uri(access).value(), "data:image/png;base64,aGVsbG8=");
  stored.background_image_url = (dir / "bitmap.bmp").native() + std::string("\0.jpg", 5);  // edited by hand
  EXPECT_EQ(background_data_uri(access).value(), std::nullopt);

  // The path exists but cannot be read as a file, which is reported as an error, unlike an absent
  // file.
  fs::create_directories(dir / "dir.png");
  stored.background_image_url = (dir / "dir.png").native();
  auto r = background_data_uri(access);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось прочитать файл изображения: ")) << r.error();

  // Case is ignored, and an unknown or absent extension means PNG. ".webp" is a name that starts
  // with a dot, which std::filesystem treats as having no extension.
  const std::pair<std::string, std::string> types[] = {
      {"a.png", "image/png"},  {"a.PNG", "image/png"},   {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"},
      {"a.webp", "image/webp"}, {"a.bmp", "image/png"}, {"background", "image/png"}, {".webp", "image/png"},
  };
  for (const auto& [name, type] : types) EXPECT_EQ(background_mime_type(name), type) << name;
}

// A still image past the limit is refused when chosen, and a stored one past it is not sent; an
// animated GIF, shown from its file, has no limit.
TEST_F(BackgroundTest, ImagesPastTheLimitAreRefusedWithAClearText) {
  const auto big = dir / "big.png";
  write_file(big, "x");
  // Growing the file sets its size without writing the content out. One byte over the limit is the
  // smallest size refused; the limit itself is accepted further down.
  fs::resize_file(big, kMaxBackgroundBytes + 1);
  EXPECT_EQ(set(big.native()).error(), background_too_large_error);
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(fs::exists(data / "background.png"));

  // Set directly, since choosing this file was just refused; the limit has to hold on reading too.
  stored.background_image_url = big.native();
  EXPECT_EQ(background_data_uri(access).error(), background_too_large_error);

  fs::resize_file(big, kMaxBackgroundBytes);
  EXPECT_TRUE(set(big.native()));
  EXPECT_TRUE(background_data_uri(access).value()->starts_with("data:image/png;base64,"));

  const auto gif = dir / "anim.gif";
  write_file(gif, "GIF89a");
  fs::resize_file(gif, kMaxBackgroundBytes + 1);
  EXPECT_TRUE(set(gif.native()));
}

// The two functions differ only in their fallback text. An absent file and one that is not valid
// UTF-8 both give that text, while a valid log comes back unchanged, "\r\n" included.
TEST(LauncherLogs, TextOrFixedMessage) {
  testing::TempDir dir("logs");
  EXPECT_EQ(launcher_logs_text(dir / "launcher.log"), "Логи пусты");
  EXPECT_EQ(launcher_logs_file_text(dir / "launcher.log"), "Логи пусты или файл не найден");
  write_file(dir / "launcher.log", "bad \xFF bytes");
  EXPECT_EQ(launcher_logs_text(dir / "launcher.log"), "Логи пусты");
  EXPECT_EQ(launcher_logs_file_text(dir / "launcher.log"), "Логи пусты или файл не найден");
  write_file(dir / "launcher.log", "line 1\r\nстрока 2\n");
  EXPECT_EQ(launcher_logs_text(dir / "launcher.log"), "line 1\r\nстрока 2\n");
  EXPECT_EQ(launcher_logs_file_text(dir / "launcher.log"), "line 1\r\nстрока 2\n");
  EXPECT_EQ(launcher_log_file, fs::path("launcher.log"));  // relative: the current folder
}

}  // namespace
}  // namespace tarnwick::shell_files
