#pragma once

// The UI thread's side of pictures: which pictures are in memory, which failed this run,
// which one the photo viewer waits for. Rows carry a picture's image key (image_cache_key);
// the pixels live in the window's image store, which `PictureStore` fills. A decoded picture
// reaches the views that show pictures through one keyed path: each view listens once and is
// told the picture's key with a match for its own URLs; media knows none of them.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/images.h"
#include "media/picture_store.h"

namespace zz::media {

// Whether a URL (as a view holds it) in a variant names the delivered picture.
using PictureMatch = std::function<bool(std::string_view url, ImageVariant variant)>;
// A view told of a decoded picture: its image key, and the match for the view's own URLs.
using PictureListener = std::function<void(const std::string& key, const PictureMatch& shows)>;
// The photo viewer told of its picture: the key, or nothing when it failed to load.
using ViewerListener = std::function<void(const std::optional<std::string>& key)>;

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
  // The image key of a picture already in memory; otherwise nothing, and no load starts.
  std::optional<std::string> loaded_image_for_url(std::string_view url, ImageVariant variant);

  // Views that show pictures, told in the order they listen; the viewer's one listener.
  void listen(PictureListener listener) { listeners_.push_back(std::move(listener)); }
  void listen_viewer(ViewerListener listener) { viewer_listener_ = std::move(listener); }

  // A load's result on the UI thread: stores it and tells the viewer or the views.
  void apply_loaded_image(const std::string& key, const std::optional<DecodedImage>& result);

  // The photo viewer waits for the URL's Full picture: its key leaves the failed set and the
  // load always starts again. Nothing when the value names no file.
  std::optional<std::string> open_viewer(std::string_view url);
  void close_viewer() { viewer_key_.reset(); }

  const std::set<std::string, std::less<>>& loaded() const { return loaded_; }
  bool failed(std::string_view key) const { return failed_.contains(key); }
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
  std::vector<PictureListener> listeners_;
  ViewerListener viewer_listener_;
};

}  // namespace zz::media
