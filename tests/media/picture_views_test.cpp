// The UI side of pictures: what image_for_url answers and requests, and what a delivered
// picture reaches, in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "media/picture_views.h"

namespace zz::media {
namespace {

constexpr const char* kHost = "h";

// Holds no pixels, only the order of keys put. A key put twice is recorded twice, so the size of
// `puts` counts deliveries rather than distinct pictures.
struct Store : PictureStore {
  std::vector<std::string> puts;
  std::vector<std::string> dropped;  // what a bounded store let go since
  void put(const std::string& key, const DecodedImage&) override { puts.push_back(key); }
  // True even for a key that was never put: only `dropped` makes it false. So a missing picture in
  // these tests comes either from the loaded map or from an explicit drop.
  bool has(const std::string& key) override { return std::find(dropped.begin(), dropped.end(), key) == dropped.end(); }
};

// Records each step a delivery takes; the URL steps record whether their own URL matched.
struct Views : PictureViews {
  std::string avatar_url = "avatar.png";      // a chat, contact, profile and own avatar
  std::string message_file = "photo.jpg";     // a message's file
  std::string message_kind = "image";
  std::vector<std::string> steps;
  // "chats+" means the matcher accepted that view's URL and variant together, "chats-" that it
  // refused them. A refused view still leaves a step, which lets the tests check the order of the
  // whole round.
  void step(const char* name, bool matched) { steps.push_back(std::string(name) + (matched ? "+" : "-")); }
  void viewer_picture(const std::string& key) override { steps.push_back("viewer " + key); }
  void viewer_failed() override { steps.push_back("viewer failed"); }
  void chat_rows(const PictureMatch& m) override { step("chats", m(avatar_url, ImageVariant::Avatar)); }
  void contacts(const PictureMatch& m) override { step("contacts", m(avatar_url, ImageVariant::Avatar)); }
  void call_log(const PictureMatch& m) override { step("calls", m(avatar_url, ImageVariant::Avatar)); }
  void profile_avatar(const PictureMatch& m) override { step("profile", m(avatar_url, ImageVariant::Avatar)); }
  void picker_rows(const PictureMatch& m) override { step("picker", m(avatar_url, ImageVariant::Avatar)); }
  void sticker_cells(const PictureMatch& m) override { step("stickers", m("/public/stickers/s1.webp", ImageVariant::Sticker)); }
  // The variant follows the kind, so the same file can match or not: a "Thumb:" key for photo.jpg
  // gives "messages+" for an image and "messages-" for a sticker.
  void message_rows(const PictureMatch& m) override {
    step("messages", m(message_file, message_kind == "sticker" ? ImageVariant::Sticker : ImageVariant::Thumb));
  }
  // Gets no matcher, so its step carries no sign and appears for each delivery that goes round the
  // views.
  void chat_header() override { steps.push_back("header"); }
  void own_avatar(const PictureMatch& m) override { step("own", m(avatar_url, ImageVariant::Avatar)); }
  void call_peer(const PictureMatch& m) override { step("call", m(avatar_url, ImageVariant::Avatar)); }
};

// `pictures` is built from `store` and its callback captures `this`. Keep it declared last, after
// what it uses, and don't copy or move a Fixture: the callback would still write to the old
// object.
struct Fixture {
  Store store;
  std::vector<std::tuple<std::string, ImageVariant, std::string>> requests;
  // Nothing is downloaded here. A request is only noted, and the test plays the loader by passing
  // the key to apply_loaded_image itself.
  MediaPictures pictures{kHost, store, [this](const std::string& url, ImageVariant v, const std::string& key) {
                           requests.emplace_back(url, v, key);
                         }};
};

DecodedImage one_pixel() { return {1, 1, {1, 2, 3, 4}}; }

TEST(MediaPictures, ImageForUrlRequestsUntilLoadedAndNeverAfterAFailure) {
  Fixture f;
  Views views;
  // An empty URL, a data: URL and a file: URL give no key and must not reach the loader either.
  EXPECT_EQ(f.pictures.image_for_url("", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.pictures.image_for_url("data:xyz", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.pictures.image_for_url("file:/x", ImageVariant::Avatar), std::nullopt);
  EXPECT_TRUE(f.requests.empty());

  EXPECT_EQ(f.pictures.image_for_url("a.png?e=1&s=2", ImageVariant::Avatar), std::nullopt);
  ASSERT_EQ(f.requests.size(), 1u);
  // The request keeps the query, but the key leaves it out, so a link with new parameters still
  // finds the picture already loaded.
  EXPECT_EQ(f.requests[0], std::make_tuple(std::string("https://h/uploads/a.png?e=1&s=2"), ImageVariant::Avatar,
                                           std::string("Avatar:https://h/uploads/a.png")));
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel(), views);
  EXPECT_EQ(f.pictures.image_for_url("a.png?e=3&s=4", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(f.store.puts, std::vector<std::string>{"Avatar:https://h/uploads/a.png"});

  f.pictures.image_for_url("b.png", ImageVariant::Thumb);
  // An empty optional reports a failed load. The next ask for b.png then returns nothing and adds
  // no request: the two counted are a.png's and b.png's first.
  f.pictures.apply_loaded_image("Thumb:https://h/uploads/b.png", std::nullopt, views);
  EXPECT_EQ(f.pictures.image_for_url("b.png", ImageVariant::Thumb), std::nullopt);
  EXPECT_EQ(f.requests.size(), 2u);
}

// A picture the store dropped is not handed out again: it is loaded anew, once.
TEST(MediaPictures, PictureDroppedByTheStoreIsLoadedAgain) {
  Fixture f;
  Views views;
  f.pictures.image_for_url("a.png", ImageVariant::Avatar);
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel(), views);
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 1u);
  f.store.dropped.push_back("Avatar:https://h/uploads/a.png");
  // One ask does three things: it returns nothing, sends a second request and takes the key out of
  // the loaded map.
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(f.requests.size(), 2u);
  EXPECT_FALSE(f.pictures.loaded().contains("Avatar:https://h/uploads/a.png"));
  // The double's put() leaves `dropped` alone, so without this the store would go on denying the
  // key after the new delivery.
  f.store.dropped.clear();
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/a.png", one_pixel(), views);
  EXPECT_EQ(f.pictures.image_for_url("a.png", ImageVariant::Avatar), "Avatar:https://h/uploads/a.png");
  EXPECT_EQ(f.requests.size(), 2u);
}

TEST(MediaPictures, DeliveryReachesTheViewsInOrder) {
  struct Case {
    const char* what;
    std::string key;
    std::string message_kind;
    std::vector<std::string> steps;
  };
  // One avatar delivery serves each view showing that URL as an avatar; sticker cells and message
  // rows are asked too, but refuse it.
  const std::vector<std::string> avatar_steps = {"chats+", "contacts+", "calls+", "profile+", "picker+",
                                                 "stickers-", "messages-", "header", "own+", "call+"};
  const Case cases[] = {
      {"an avatar", "Avatar:https://h/uploads/avatar.png", "image", avatar_steps},
      {"a photo in a bubble", "Thumb:https://h/uploads/photo.jpg", "image",
       {"chats-", "contacts-", "calls-", "profile-", "picker-", "stickers-", "messages+", "header", "own-", "call-"}},
      {"a sticker message matches only as a sticker", "Thumb:https://h/uploads/photo.jpg", "sticker",
       {"chats-", "contacts-", "calls-", "profile-", "picker-", "stickers-", "messages-", "header", "own-", "call-"}},
      {"a sticker of the panel", "Sticker:https://h/public/stickers/s1.webp", "image",
       {"chats-", "contacts-", "calls-", "profile-", "picker-", "stickers+", "messages-", "header", "own-", "call-"}},
      {"a full picture nobody waits for is dropped", "Full:https://h/uploads/photo.jpg", "image", {}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps steps and loaded keys from carrying over. No request comes
    // first, so a delivery is handled even when nobody asked through image_for_url.
    Fixture f;
    Views views;
    views.message_kind = c.message_kind;
    f.pictures.apply_loaded_image(c.key, one_pixel(), views);
    EXPECT_EQ(views.steps, c.steps) << c.what;
  }
}

TEST(MediaPictures, ViewerGetsItsPictureOnlyAndRetriesAFailure) {
  Fixture f;
  Views views;
  const auto key = f.pictures.open_viewer("photo.jpg");
  ASSERT_EQ(key, "Full:https://h/uploads/photo.jpg");
  f.pictures.apply_loaded_image(*key, std::nullopt, views);
  // The exact list also shows that a viewer's failure goes to no other view.
  EXPECT_EQ(views.steps, std::vector<std::string>{"viewer failed"});
  EXPECT_TRUE(f.pictures.failed(*key));

  // Opening again clears the failure mark and sends a second request, unlike image_for_url, which
  // does not ask again after a failure.
  f.pictures.open_viewer("photo.jpg");
  EXPECT_FALSE(f.pictures.failed(*key));
  EXPECT_EQ(f.requests.size(), 2u);
  f.pictures.apply_loaded_image(*key, one_pixel(), views);
  EXPECT_EQ(views.steps.back(), "viewer " + *key);
  // The full picture goes to the viewer without entering the loaded map.
  EXPECT_FALSE(f.pictures.loaded().contains(*key));

  // A then B: A's late picture is not shown.
  f.pictures.open_viewer("a.jpg");
  f.pictures.open_viewer("b.jpg");
  views.steps.clear();
  f.pictures.apply_loaded_image("Full:https://h/uploads/a.jpg", one_pixel(), views);
  EXPECT_TRUE(views.steps.empty());
  f.pictures.apply_loaded_image("Full:https://h/uploads/b.jpg", one_pixel(), views);
  EXPECT_EQ(views.steps, std::vector<std::string>{"viewer Full:https://h/uploads/b.jpg"});
}

TEST(MediaPictures, The402ndPictureEmptiesTheMapButNotTheStore) {
  Fixture f;
  Views views;
  // Keys 0 to 400 make 401 entries, and the map still keeps them all. The next delivery empties it
  // before adding its own key, which leaves exactly one.
  for (int i = 0; i < 401; ++i) f.pictures.apply_loaded_image("Avatar:https://h/uploads/" + std::to_string(i), one_pixel(), views);
  EXPECT_EQ(f.pictures.loaded().size(), 401u);
  f.pictures.apply_loaded_image("Avatar:https://h/uploads/last", one_pixel(), views);
  EXPECT_EQ(f.pictures.loaded(), (std::set<std::string, std::less<>>{"Avatar:https://h/uploads/last"}));
  // Pictures already handed to rows stay in the store; a row built now loads its own again.
  EXPECT_EQ(f.store.puts.size(), 402u);
  // The store double still answers true for this key, so the empty result comes from the map
  // alone.
  EXPECT_EQ(f.pictures.image_for_url("0", ImageVariant::Avatar), std::nullopt);
  EXPECT_EQ(std::get<2>(f.requests.back()), "Avatar:https://h/uploads/0");
}

}  // namespace
}  // namespace zz::media
