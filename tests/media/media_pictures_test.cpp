// The UI side of pictures: what image_for_url answers and requests, and whom a delivered
// picture reaches, in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "media/media_pictures.h"

namespace zz::media {
namespace {

constexpr const char* kPicturesHost = "h";

struct Store : PictureStore {
  std::vector<std::string> puts;
  std::vector<std::string> dropped;  // what a bounded store let go since
  void put(const std::string& key, const DecodedImage&) override { puts.push_back(key); }
  bool has(const std::string& key) override { return std::find(dropped.begin(), dropped.end(), key) == dropped.end(); }
};

// Views that listen for pictures, each with one URL of its own, and the viewer: records what
// each was told (its name, whether its URL matched) in order.
struct Views {
  std::vector<std::string> steps;
  std::vector<std::string> keys;  // the key each listener was told
  void listen(MediaPictures& pictures, const char* name, std::string url, ImageVariant variant) {
    pictures.listen([this, name, url, variant](const std::string& key, const PictureMatch& shows) {
      steps.push_back(std::string(name) + (shows(url, variant) ? "+" : "-"));
      keys.push_back(key);
    });
  }
};

struct Fixture {
  Store store;
  std::vector<std::tuple<std::string, ImageVariant, std::string>> requests;
  MediaPictures pictures{kPicturesHost, store, [this](const std::string& url, ImageVariant v, const std::string& key) {
                           requests.emplace_back(url, v, key);
                         }};
  Views views;
  Fixture() {
    views.listen(pictures, "avatar", "avatar.png", ImageVariant::Avatar);
    views.listen(pictures, "photo", "photo.jpg", ImageVariant::Thumb);
    views.listen(pictures, "sticker", "/public/stickers/s1.webp", ImageVariant::Sticker);
    pictures.listen_viewer([this](const std::optional<std::string>& key) {
      views.steps.push_back(key ? "viewer " + *key : "viewer failed");
    });
  }
};

DecodedImage one_pixel() { return {1, 1, {1, 2, 3, 4}}; }

TEST(MediaPictures, ImageForUrlRequestsUntilLoadedAndNeverAfterAFailure) {
  Fixture f;
  EXPECT_EQ(f.pictures.image_for_url("", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.pictures.image_for_url("data:xyz", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.pictures.image_for_url("file:/x", ImageVariant::Avatar), std::nullopt);
  EXPECT_TRUE(f.requests.empty());

  EXPECT_EQ(f.pictures.image_for_url("a.png?e=1&s=2", ImageVariant::Avatar), std::nullopt);
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(f.requests[0], std::make_tuple(std::string("https://h/uploads/a.png?e=1&s=2"), ImageVariant::Avatar,
                                           std::string("Avatar:https://h/uploads/a.png")));
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel());
  EXPECT_EQ(f.pictures.image_for_url("a.png?e=3&s=4", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(f.store.puts, std::vector<std::string>{"Avatar:https://h/uploads/a.png"});

  f.pictures.image_for_url("b.png", ImageVariant::Thumb);
  f.pictures.apply_loaded_image("Thumb:https://h/uploads/b.png", std::nullopt);
  EXPECT_EQ(f.pictures.image_for_url("b.png", ImageVariant::Thumb), std::nullopt);
  EXPECT_EQ(f.requests.size(), 2u);
}

// A picture the store dropped is not handed out again: it is loaded anew, once.
TEST(MediaPictures, PictureDroppedByTheStoreIsLoadedAgain) {
  Fixture f;
  f.pictures.image_for_url("a.png", ImageVariant::Avatar);
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel());
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 1u);
  f.store.dropped.push_back("Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.requests.size(), 2u);
  EXPECT_FALSE(f.pictures.loaded().contains("Avatar:https://h/uploads/a.png"));
  f.store.dropped.clear();
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel());
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 2u);
}

// Every listening view is told, in the order they listened, with the picture's key; each
// finds out through the match whether one of its own URLs names it.
TEST(MediaPictures, DeliveryReachesEveryListenerInOrder) {
  struct Case {
    const char* what;
    std::string key;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"an avatar", "Avatar:https://h/uploads/avatar.png", {"avatar+", "photo-", "sticker-"}},
      {"a photo in a bubble", "Thumb:https://h/uploads/photo.jpg", {"avatar-", "photo+", "sticker-"}},
      {"the photo's file as a sticker matches no thumbnail", "Sticker:https://h/uploads/photo.jpg",
       {"avatar-", "photo-", "sticker-"}},
      {"a sticker of the panel", "Sticker:https://h/public/stickers/s1.webp", {"avatar-", "photo-", "sticker+"}},
      {"a full picture nobody waits for is dropped", "Full:https://h/uploads/photo.jpg", {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.pictures.apply_loaded_image(c.key, one_pixel());
    EXPECT_EQ(f.views.steps, c.steps) << c.what;
    for (const std::string& key : f.views.keys) EXPECT_EQ(key, c.key) << c.what;
  }
}

TEST(MediaPictures, ViewerGetsItsPictureOnlyAndRetriesAFailure) {
  Fixture f;
  const auto key = f.pictures.open_viewer("photo.jpg");
  ASSERT_EQ(key, "Full:https://h/uploads/photo.jpg");
  f.pictures.apply_loaded_image(*key, std::nullopt);
  EXPECT_EQ(f.views.steps, std::vector<std::string>{"viewer failed"});
  EXPECT_TRUE(f.pictures.failed(*key));

  f.pictures.open_viewer("photo.jpg");
  EXPECT_FALSE(f.pictures.failed(*key));
  EXPECT_EQ(f.requests.size(), 2u);
  f.pictures.apply_loaded_image(*key, one_pixel());
  EXPECT_EQ(f.views.steps.back(), "viewer " + *key);
  EXPECT_FALSE(f.pictures.loaded().contains(*key));

  // A then B: A's late picture is not shown.
  f.pictures.open_viewer("a.jpg");
  f.pictures.open_viewer("b.jpg");
  f.views.steps.clear();
  f.pictures.apply_loaded_image("Full:https://h/uploads/a.jpg", one_pixel());
  EXPECT_TRUE(f.views.steps.empty());
  f.pictures.apply_loaded_image("Full:https://h/uploads/b.jpg", one_pixel());
  EXPECT_EQ(f.views.steps, std::vector<std::string>{"viewer Full:https://h/uploads/b.jpg"});
}

TEST(MediaPictures, The402ndPictureEmptiesTheMapButNotTheStore) {
  Fixture f;
  for (int i = 0; i < 401; ++i) f.pictures.apply_loaded_image("Avatar:https://h/uploads/" + std::to_string(i), one_pixel());
  EXPECT_EQ(f.pictures.loaded().size(), 401u);
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/last", one_pixel());
  EXPECT_EQ(f.pictures.loaded(), (std::set<std::string, std::less<>>{"Avatar:https://h/uploads/last"}));
  // Pictures already handed to rows stay in the store; a row built now loads its own again.
  EXPECT_EQ(f.store.puts.size(), 402u);
  EXPECT_EQ(f.pictures.image_for_url("0", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(std::get<2>(f.requests.back()), "Avatar:https://h/uploads/0");
}

}  // namespace
}  // namespace zz::media
