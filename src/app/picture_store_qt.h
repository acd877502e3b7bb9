#pragma once

// Decoded pictures into the window's image store, under their image keys (what rows carry).

#include "media/picture_store.h"

namespace zz::app {

class ImageStorePictures final : public media::PictureStore {
 public:
  void put(const std::string& key, const media::DecodedImage& image) override;
  bool has(const std::string& key) override;
};

}  // namespace zz::app
