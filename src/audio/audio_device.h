#pragma once

// The audio device layer voice messages and calls open the sound card through: the default
// input and output devices with their default configuration, and streams that run a data
// callback (interleaved buffers) and an error callback on the layer's own threads. A stream
// plays or captures from `start()` until it is destroyed. Qt-free; the desktop's layer is
// built on GStreamer, and tests pass their own layer to whoever opens a device.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zz::audio {

enum class SampleFormat { f32, i16 };

// "f32", "i16": for error texts that name an unsupported format.
std::string_view sample_format_name(SampleFormat format);

struct DeviceConfig {
  std::uint32_t sample_rate = 48'000;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::f32;
  std::uint32_t buffer_frames = 0;  // 0: the layer's default buffer size
};

struct Device {
  std::string name;
  DeviceConfig config;  // the device's default configuration
};

using InputF32 = std::function<void(std::span<const float> interleaved)>;
using InputI16 = std::function<void(std::span<const std::int16_t> interleaved)>;
using OutputF32 = std::function<void(std::span<float> interleaved)>;
using OutputI16 = std::function<void(std::span<std::int16_t> interleaved)>;
using InputCallback = std::variant<InputF32, InputI16>;
using OutputCallback = std::variant<OutputF32, OutputI16>;
using StreamErrorCallback = std::function<void(const std::string& error)>;

class Stream {
 public:
  virtual ~Stream() = default;  // ends the stream; no callback runs after it returns
  // Nothing on success, else the error text.
  virtual std::optional<std::string> start() = 0;
};

// A stream, or the error text of why it could not be built.
using StreamResult = std::variant<std::unique_ptr<Stream>, std::string>;

class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;
  virtual std::optional<Device> default_input() = 0;
  virtual std::optional<Device> default_output() = 0;
  virtual StreamResult build_input(const Device& device, const DeviceConfig& config, InputCallback data,
                                   StreamErrorCallback error) = 0;
  virtual StreamResult build_output(const Device& device, const DeviceConfig& config, OutputCallback data,
                                    StreamErrorCallback error) = 0;
};

// The process's layer over the desktop's sound server (GStreamer). Lives for the process.
DeviceLayer& system_device_layer();

}  // namespace zz::audio
