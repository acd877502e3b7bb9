#pragma once

// Where decoded pictures go: the window's image store (Qt side), keyed by image key.

#include <string>

#include "media/images.h"

namespace zz::media {

class PictureStore {
 public:
  virtual ~PictureStore() = default;
  virtual void put(const std::string& key, const DecodedImage& image) = 0;
  // Whether the key's pixels are still there, counting as their use: a bounded store drops
  // the pictures used longest ago. One that keeps everything answers true.
  virtual bool has(const std::string& key) { return !key.empty(); }
};

}  // namespace zz::media
