/*
 * Answers whether a picture is ready by returning its store key, and asks for it when it is not.
 * Results come back through apply_loaded_image, which files them as loaded or failed and tells the
 * listeners. The viewer's full-size picture takes a separate path, matched by viewer_key_.
 */
#include "media/media_pictures.h"

#include "media/file_urls.h"

namespace zz::media {

MediaPictures::MediaPictures(std::string host, PictureStore& store, RequestPicture request)
    : host_(std::move(host)), store_(store), request_(std::move(request)) {}

std::optional<std::string> MediaPictures::image_for_url(std::string_view url, ImageVariant variant) {
  const auto absolute = absolute_file_url(url, host_);
  if (!absolute) return std::nullopt;
  std::string key = image_cache_key(*absolute, variant);
  if (auto it = loaded_.find(key); it != loaded_.end()) {
    if (store_.has(key)) return key;
    // The store let it go since: load it again (the disk cache answers).
    loaded_.erase(it);
  }
  // A failure is remembered so that repeated calls do not ask again; open_viewer clears it for the
  // full-size key.
  if (failed_.contains(key)) return std::nullopt;
  // Nothing marks the picture as pending, so each call before the result arrives asks again.
  request_(*absolute, variant, key);
  return std::nullopt;
}

std::optional<std::string> MediaPictures::loaded_image_for_url(std::string_view url, ImageVariant variant) {
  const auto absolute = absolute_file_url(url, host_);
  if (!absolute) return std::nullopt;
  std::string key = image_cache_key(*absolute, variant);
  if (loaded_.contains(key) && store_.has(key)) return key;
  return std::nullopt;
}

std::optional<std::string> MediaPictures::open_viewer(std::string_view url) {
  const auto absolute = absolute_file_url(url, host_);
  if (!absolute) return std::nullopt;
  std::string key = image_cache_key(*absolute, ImageVariant::Full);
  // Set before the request, so the result is recognised however soon it arrives.
  viewer_key_ = key;
  failed_.erase(key);
  request_(*absolute, ImageVariant::Full, key);
  return key;
}

void MediaPictures::apply_loaded_image(const std::string& key, const std::optional<DecodedImage>& result) {
  const bool for_viewer = viewer_key_ && *viewer_key_ == key;
  if (!result) {
    failed_.insert(key);
    if (for_viewer && viewer_listener_) viewer_listener_(std::nullopt);
    return;
  }
  if (for_viewer) {
    store_.put(key, *result);
    if (viewer_listener_) viewer_listener_(key);
    return;
  }
  // A full-size result that is no longer the viewer's current one is dropped.
  if (key.starts_with("Full:")) return;
  // Only the record is emptied, not the store; pictures forgotten here are requested again when
  // next asked for.
  if (loaded_.size() > kMaxLoaded) loaded_.clear();
  store_.put(key, *result);
  loaded_.insert(key);

  // Listeners hold raw URLs, which may differ from the key in form or signature, so the match
  // derives the key again.
  const PictureMatch shows = [this, &key](std::string_view url, ImageVariant variant) {
    const auto absolute = absolute_file_url(url, host_);
    return absolute && image_cache_key(*absolute, variant) == key;
  };
  for (const PictureListener& listener : listeners_) listener(key, shows);
}

}  // namespace zz::media
