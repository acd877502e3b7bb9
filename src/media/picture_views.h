#pragma once

// The UI thread's side of pictures: which pictures are in memory, which failed this run,
// which one the photo viewer waits for, and the views a delivered picture updates. Rows
// carry a picture's image key (image_cache_key); the pixels live in the window's image
// store, which `PictureStore` fills.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "media/images.h"

namespace zz::media {

// Whether a URL (as a view holds it) in a variant names the delivered picture.
using PictureMatch = std::function<bool(std::string_view url, ImageVariant variant)>;

// The views a delivered picture reaches, called in this order. Each compares its own URLs
// through the match and rebuilds what shows the picture.
class PictureViews {
 public:
  virtual ~PictureViews() = default;
  // The viewer's picture arrived (its image-store key) or failed to load.
  virtual void viewer_picture(const std::string& key) = 0;
  virtual void viewer_failed() = 0;
  virtual void chat_rows(const PictureMatch& match) = 0;
  virtual void contacts(const PictureMatch& match) = 0;
  virtual void call_log(const PictureMatch& match) = 0;
  virtual void profile_avatar(const PictureMatch& match) = 0;
  virtual void picker_rows(const PictureMatch& match) = 0;
  virtual void sticker_cells(const PictureMatch& match) = 0;
  virtual void message_rows(const PictureMatch& match) = 0;
  virtual void chat_header() = 0;
  virtual void own_avatar(const PictureMatch& match) = 0;
  // The peer's photo on the call screen.
  virtual void call_peer(const PictureMatch& match) = 0;
};

// Where decoded pictures go: the window's image store (Qt side), keyed by image key.
class PictureStore {
 public:
  virtual ~PictureStore() = default;
  virtual void put(const std::string& key, const DecodedImage& image) = 0;
  // Whether the key's pixels are still there, counting as their use: a bounded store drops
  // the pictures used longest ago. One that keeps everything answers true.
  virtual bool has(const std::string& key) { return !key.empty(); }
};

// Starts a load: absolute URL, variant, and the key its result is delivered under.
using RequestPicture = std::function<void(const std::string& url, ImageVariant variant, const std::string& key)>;

class MediaPictures {
 public:
  // More entries than this empty the memory map before the next insert.
  static constexpr std::size_t kMaxLoaded = 400;

  MediaPictures(std::string host, PictureStore& store, RequestPicture request);

  // The image key of a picture already in memory; otherwise nothing, and a load starts
  // unless the key failed this run (or the value names no file).
  std::optional<std::string> image_for_url(std::string_view url, ImageVariant variant);

  // A load's result on the UI thread: stores it and updates the views.
  void apply_loaded_image(const std::string& key, const std::optional<DecodedImage>& result, PictureViews& views);

  // The photo viewer waits for the URL's Full picture: its key leaves the failed set and the
  // load always starts again. Nothing when the value names no file.
  std::optional<std::string> open_viewer(std::string_view url);
  void close_viewer() { viewer_key_.reset(); }

  const std::set<std::string, std::less<>>& loaded() const { return loaded_; }
  bool failed(std::string_view key) const { return failed_.contains(key); }
  const std::optional<std::string>& viewer_key() const { return viewer_key_; }
  const std::string& host() const { return host_; }

 private:
  std::string host_;
  PictureStore& store_;
  RequestPicture request_;
  // Keys whose pixels are in the store and may be handed to new rows. Emptying it leaves
  // the store alone: pictures on screen stay, rows built later load theirs again (the disk
  // cache answers).
  std::set<std::string, std::less<>> loaded_;
  std::set<std::string, std::less<>> failed_;
  std::optional<std::string> viewer_key_;
};

}  // namespace zz::media
