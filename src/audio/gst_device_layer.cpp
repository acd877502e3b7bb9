#include "audio/gst_device_layer.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/threads.h"

namespace zz::audio {

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::f32:
      return "f32";
    case SampleFormat::i16:
      return "i16";
  }
  return "?";
}

std::optional<DeviceConfig> parse_test_devices(std::string_view setting) {
  if (setting.empty() || setting == "0") return std::nullopt;
  DeviceConfig config;
  if (setting == "1") return config;
  // "rate:channels:format[:block]", e.g. "44100:1:i16" or "48000:1:f32:96000".
  const std::string text(setting);
  unsigned long rate = 0, channels = 0, block = 0;
  char format[8] = {};
  const int fields = std::sscanf(text.c_str(), "%lu:%lu:%7[^:]:%lu", &rate, &channels, format, &block);
  if (fields != 3 && fields != 4) return std::nullopt;
  if (rate < 8000 || rate > 384000 || channels < 1 || channels > 32 || block > 10 * rate) return std::nullopt;
  config.buffer_frames = static_cast<std::uint32_t>(block);
  config.sample_rate = static_cast<std::uint32_t>(rate);
  config.channels = static_cast<std::uint16_t>(channels);
  if (std::strcmp(format, "f32") == 0)
    config.format = SampleFormat::f32;
  else if (std::strcmp(format, "i16") == 0)
    config.format = SampleFormat::i16;
  else
    return std::nullopt;
  return config;
}

namespace {

GstCaps* raw_caps(const DeviceConfig& config) {
  GstAudioInfo info;
  gst_audio_info_init(&info);
  gst_audio_info_set_format(&info, config.format == SampleFormat::f32 ? GST_AUDIO_FORMAT_F32LE : GST_AUDIO_FORMAT_S16LE,
                            static_cast<gint>(config.sample_rate), static_cast<gint>(config.channels), nullptr);
  return gst_audio_info_to_caps(&info);
}

std::uint32_t buffer_frames_of(const DeviceConfig& config) {
  return config.buffer_frames ? config.buffer_frames : std::max<std::uint32_t>(config.sample_rate / 100, 1);
}

std::size_t sample_bytes(SampleFormat format) { return format == SampleFormat::f32 ? 4 : 2; }

// The text of an error message, with the element that raised it.
std::string error_text(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error && error->message ? error->message : "ошибка GStreamer";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// What both stream kinds share: the pipeline, its bus handling and its start. Errors are
// taken on the thread that posts them (GStreamer's own), never queued on the bus.
class GstStream : public Stream {
 public:
  GstStream(GstElement* pipeline, StreamErrorCallback error) : pipeline_(pipeline), error_(std::move(error)) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &GstStream::on_bus, this, nullptr);
    gst_object_unref(bus);
  }

  ~GstStream() override {
    stop();
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
  }

  std::optional<std::string> start() override {
    const GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    if (change == GST_STATE_CHANGE_ASYNC) {
      // A sink prerolls before it plays; a missing server or device fails here at once,
      // a sink that never takes data fails after the wait.
      GstState state = GST_STATE_NULL;
      const GstStateChangeReturn done = gst_element_get_state(pipeline_, &state, nullptr, 5 * GST_SECOND);
      if (done == GST_STATE_CHANGE_FAILURE) return start_failure();
      if (done == GST_STATE_CHANGE_ASYNC) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        // The device took no data in the whole wait: it did not answer.
        return std::string("звуковое устройство не ответило");
      }
    } else if (change == GST_STATE_CHANGE_FAILURE) {
      return start_failure();
    }
    std::lock_guard lock(mutex_);
    if (first_error_) {
      const std::string text = *first_error_;
      return text;
    }
    started_ = true;
    return std::nullopt;
  }

 protected:
  // Going to NULL joins the streaming threads: no data callback runs after this. The kinds
  // call it first in their own destructors, while the callback they hand the data to is
  // still alive (a base destructor runs after the derived members are gone).
  void stop() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    closed_.notify_all();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
  }

  // Waits on a streaming thread until `at`; false when the stream is being stopped meanwhile.
  bool wait_until(std::chrono::steady_clock::time_point at) {
    std::unique_lock lock(mutex_);
    return !closed_.wait_until(lock, at, [&] { return closing_; });
  }

  bool closing() {
    std::lock_guard lock(mutex_);
    return closing_;
  }

  GstElement* pipeline_;

 private:
  std::string start_failure() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    std::lock_guard lock(mutex_);
    return first_error_.value_or("устройство не запустилось");
  }

  static GstBusSyncReply on_bus(GstBus*, GstMessage* message, gpointer self_ptr) {
    auto* self = static_cast<GstStream*>(self_ptr);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      const std::string text = error_text(message);
      bool report = false;
      {
        std::lock_guard lock(self->mutex_);
        if (!self->first_error_) self->first_error_ = text;
        report = self->started_ && !self->closing_;
      }
      if (report && self->error_) self->error_(text);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  StreamErrorCallback error_;
  std::mutex mutex_;
  std::condition_variable closed_;
  std::optional<std::string> first_error_;
  bool started_ = false;
  bool closing_ = false;
};

// The microphone's buffers go to the callback as they come, each of the period asked for. A
// source that delivers its sound in longer blocks (a sound server's source of a fixed latency
// hands over seconds at once) has each block cut into pieces of that period, handed over one
// period apart: the caller sends what it gets at once, and a block passed on whole left as a
// burst that the far end could not keep.
class GstInput final : public GstStream {
 public:
  GstInput(GstElement* pipeline, GstElement* sink, const DeviceConfig& config, InputCallback data,
           StreamErrorCallback error)
      : GstStream(pipeline, std::move(error)),
        data_(std::move(data)),
        piece_bytes_(std::size_t(buffer_frames_of(config)) * config.channels * sample_bytes(config.format)),
        period_(
            std::chrono::nanoseconds(gst_util_uint64_scale(buffer_frames_of(config), GST_SECOND, config.sample_rate))) {
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstInput::on_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
  }

  ~GstInput() override { stop(); }

 private:
  static GstFlowReturn on_sample(GstAppSink* sink, gpointer self_ptr) {
    auto* self = static_cast<GstInput*>(self_ptr);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      self->hand_over(std::span<const std::uint8_t>(map.data, map.size));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  void hand_over(std::span<const std::uint8_t> bytes) {
    // A buffer up to half a period longer than asked is one period's (a device rounds).
    if (bytes.size() <= piece_bytes_ + piece_bytes_ / 2) return deliver(bytes);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes.size(); at += piece_bytes_) {
      if (at > 0 && !wait_until(next += period_)) return;
      deliver(bytes.subspan(at, std::min(piece_bytes_, bytes.size() - at)));
    }
  }

  void deliver(std::span<const std::uint8_t> bytes) {
    if (const auto* f = std::get_if<InputF32>(&data_))
      (*f)(std::span<const float>(reinterpret_cast<const float*>(bytes.data()), bytes.size() / sizeof(float)));
    else if (const auto* i = std::get_if<InputI16>(&data_))
      (*i)(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(bytes.data()),
                                         bytes.size() / sizeof(std::int16_t)));
  }

  InputCallback data_;
  std::size_t piece_bytes_;
  std::chrono::nanoseconds period_;
};

class GstOutput final : public GstStream {
 public:
  GstOutput(GstElement* pipeline, GstElement* source, const DeviceConfig& config, OutputCallback data,
            StreamErrorCallback error)
      : GstStream(pipeline, std::move(error)),
        source_(source),
        data_(std::move(data)),
        rate_(config.sample_rate),
        channels_(config.channels),
        frames_(buffer_frames_of(config)),
        bytes_(sample_bytes(config.format)) {
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &GstOutput::on_need_data;
    gst_app_src_set_callbacks(GST_APP_SRC(source_), &callbacks, this, nullptr);
  }

  ~GstOutput() override {
    stop();
    gst_object_unref(source_);
  }

 private:
  // One device buffer per request, filled by the callback and stamped with its place in the
  // stream, so the sink plays it at the device's pace.
  static void on_need_data(GstAppSrc* source, guint, gpointer self_ptr) {
    auto* self = static_cast<GstOutput*>(self_ptr);
    const std::size_t samples = std::size_t(self->frames_) * self->channels_;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, samples * self->bytes_, nullptr);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      gst_buffer_unref(buffer);
      return;
    }
    if (const auto* f = std::get_if<OutputF32>(&self->data_))
      (*f)(std::span<float>(reinterpret_cast<float*>(map.data), samples));
    else if (const auto* i = std::get_if<OutputI16>(&self->data_))
      (*i)(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(map.data), samples));
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(self->frames_sent_, GST_SECOND, self->rate_);
    self->frames_sent_ += self->frames_;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(self->frames_sent_, GST_SECOND, self->rate_) -
                                  GST_BUFFER_PTS(buffer);
    gst_app_src_push_buffer(source, buffer);
  }

  GstElement* source_;
  OutputCallback data_;
  std::uint32_t rate_;
  std::uint16_t channels_;
  std::uint32_t frames_;
  std::size_t bytes_;
  std::uint64_t frames_sent_ = 0;
};

struct Elements {
  GstElement* pipeline = nullptr;
  std::string missing;  // the factory that could not be made
};

// How much sound a source may hold for us ("buffer-time"). A sound server's source may deliver
// seconds at once (a fixed latency of its own, whatever period is asked): GStreamer's default
// of 200 ms then lost all but the last 200 ms of each block before we saw it. Read as it
// comes, it adds no delay to a source that keeps the period.
constexpr gint64 kSourceHoldUs = 4'000'000;

struct Timing {
  gint64 period_us;
  gint64 hold_us;  // 0: the element's own
};

// A sound server's or card's element asked for buffers of `frames` at `rate`: audio sources
// and sinks take it as their period ("latency-time", in microseconds), a source also how much
// it may hold; an automatic one makes its real element when it starts, so elements are caught
// as they join the pipeline.
void set_period(GstElement* pipeline, std::uint32_t frames, std::uint32_t rate, bool input) {
  auto* timing = new Timing{gint64(gst_util_uint64_scale(frames, 1'000'000, rate)), input ? kSourceHoldUs : 0};
  auto apply = +[](GstBin*, GstBin*, GstElement* element, gpointer data) {
    const auto& t = *static_cast<Timing*>(data);
    GObjectClass* klass = G_OBJECT_GET_CLASS(element);
    if (!g_object_class_find_property(klass, "latency-time")) return;
    g_object_set(element, "latency-time", t.period_us, nullptr);
    if (t.hold_us && g_object_class_find_property(klass, "buffer-time"))
      g_object_set(element, "buffer-time", t.hold_us, nullptr);
  };
  g_signal_connect_data(
      pipeline, "deep-element-added", G_CALLBACK(apply), timing,
      [](gpointer data, GClosure*) { delete static_cast<Timing*>(data); }, GConnectFlags(0));
}

// Whether a device's element takes or gives `caps` itself, so that no converter need stand
// between it and us: a converter that only passes buffers on still costs each buffer a hop.
// A sound server's elements convert on the server's side; the stand-ins make any format. An
// automatic element makes its real one only when it starts, so it keeps its converter.
bool gives_itself(GstElement* element, const char* pad_name, GstCaps* caps) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || g_str_has_prefix(GST_OBJECT_NAME(factory), "auto")) return false;
  GstPad* pad = gst_element_get_static_pad(element, pad_name);
  if (!pad) return false;
  GstCaps* offered = gst_pad_query_caps(pad, nullptr);
  const bool fits = offered && gst_caps_can_intersect(offered, caps);
  if (offered) gst_caps_unref(offered);
  gst_object_unref(pad);
  return fits;
}

GstElement* make(const char* factory, std::string& missing) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (!element && missing.empty()) missing = factory;
  return element;
}

// See device_config_of.
DeviceConfig config_of(GstCaps* caps, bool input) {
  DeviceConfig config;
  if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return config;
  GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, 0));
  gst_structure_fixate_field_nearest_int(s, "rate", 48000);
  gst_structure_fixate_field_nearest_int(s, "channels", input ? 1 : 2);
  int rate = 0, channels = 0;
  if (gst_structure_get_int(s, "rate", &rate) && rate > 0) config.sample_rate = static_cast<std::uint32_t>(rate);
  if (gst_structure_get_int(s, "channels", &channels) && channels > 0)
    config.channels = static_cast<std::uint16_t>(channels);
  gst_structure_free(s);
  GstCaps* f32 = gst_caps_from_string("audio/x-raw,format=F32LE");
  GstCaps* i16 = gst_caps_from_string("audio/x-raw,format=S16LE");
  if (gst_caps_can_intersect(caps, f32))
    config.format = SampleFormat::f32;
  else if (gst_caps_can_intersect(caps, i16))
    config.format = SampleFormat::i16;
  gst_caps_unref(f32);
  gst_caps_unref(i16);
  return config;
}

}  // namespace

// The configuration a device is opened with by default: its own rate nearest to 48 kHz, 32-bit
// float when it takes it, else 16-bit; one channel for a source that gives mono (a sound
// server's source converts on its side: a call and a recording use one channel, and stereo
// doubled what the server sent and what we mixed down), else its channels nearest to two.
DeviceConfig device_config_of(std::string_view caps_text, bool input) {
  start_gstreamer();
  GstCaps* caps = gst_caps_from_string(std::string(caps_text).c_str());
  DeviceConfig config = config_of(caps, input);
  if (caps) gst_caps_unref(caps);
  return config;
}

namespace {

// PipeWire's device provider takes part in a monitor only while a server of its may listen.
// Failing to reach one, its start was seen never to return (it waits for a thread of its own
// that does not end), and a provider is one object per process: every later start waits
// behind it. Its rank is put back when a server shows up.
void leave_out_pipewire_without_a_server() {
  // Found once and kept for the process, with the rank it came with.
  static GstPluginFeature* const provider = GST_PLUGIN_FEATURE(
      gst_device_provider_factory_find("pipewiredeviceprovider"));
  static const guint rank = provider ? gst_plugin_feature_get_rank(provider) : 0;
  if (provider) gst_plugin_feature_set_rank(provider, pipewire_server_may_listen() ? rank : guint(GST_RANK_NONE));
}

// The desktop's sound devices are watched by one device monitor of the process, started at the
// first look-up and never stopped: a provider stopped after each look-up, while a stream of
// ours came or went, crashed the process in PipeWire's, and starting them again cost each
// call its set-up time. Without a server the monitor does not start, and the next look-up
// tries again; `anew` starts it again, for a server that came up since.
//
// The monitor starts on a thread of its own, and a look-up waits for it at most kStartWait.
// A provider's start may not return, and waited for under a lock it held up every later
// look-up: every call after it went without sound, and the program could not end while a
// call's devices were being opened. A start that has not answered in time is not waited for
// again (a provider is one object per process, so a second start would only wait behind the
// first): look-ups answer with no device until it answers, and its monitor is taken then.
class DeviceWatch {
 public:
  static constexpr auto kStartWait = std::chrono::seconds(2);

  static DeviceWatch& get() {
    static DeviceWatch* watch = new DeviceWatch;  // lives for the process, as threads it started may
    return *watch;
  }

  GList* devices(bool anew) {
    std::unique_lock lock(mutex_);
    GstDeviceMonitor* retired = nullptr;
    if (anew && monitor_) retired = std::exchange(monitor_, nullptr);
    if (!monitor_) {
      if (retired || !starting_) begin_start(retired);
      const std::uint64_t attempt = attempt_;
      done_.wait_until(lock, started_at_ + kStartWait, [&] { return monitor_ || !starting_ || attempt_ != attempt; });
    }
    return monitor_ ? gst_device_monitor_get_devices(monitor_) : nullptr;
  }

 private:
  DeviceWatch() = default;

  // A new attempt (the caller holds the lock). `retired`, the monitor in use until now, is
  // stopped first on the attempt's thread.
  void begin_start(GstDeviceMonitor* retired) {
    const std::uint64_t attempt = ++attempt_;
    starting_ = true;
    started_at_ = std::chrono::steady_clock::now();
    const bool started = platform::start_detached_thread("sound-devices", [this, attempt, retired] {
      if (retired) {
        gst_device_monitor_stop(retired);
        gst_object_unref(retired);
      }
      finish(attempt, start_monitor());
    });
    if (!started) {
      starting_ = false;
      if (retired) gst_object_unref(retired);
    }
  }

  // The monitor of the desktop's audio sources and sinks, started; nothing when none started.
  static GstDeviceMonitor* start_monitor() {
    leave_out_pipewire_without_a_server();
    GstDeviceMonitor* made = gst_device_monitor_new();
    GstCaps* raw = gst_caps_new_empty_simple("audio/x-raw");
    gst_device_monitor_add_filter(made, "Audio/Source", raw);
    gst_device_monitor_add_filter(made, "Audio/Sink", raw);
    gst_caps_unref(raw);
    if (gst_device_monitor_start(made)) return made;
    gst_object_unref(made);
    return nullptr;
  }

  // An attempt's end: a monitor that started is taken while none is there; one that comes when
  // another is in use is stopped.
  void finish(std::uint64_t attempt, GstDeviceMonitor* made) {
    {
      std::lock_guard lock(mutex_);
      if (made && !monitor_) monitor_ = std::exchange(made, nullptr);
      if (attempt == attempt_) starting_ = false;
    }
    done_.notify_all();
    if (made) {
      gst_device_monitor_stop(made);
      gst_object_unref(made);
    }
  }

  std::mutex mutex_;
  std::condition_variable done_;
  GstDeviceMonitor* monitor_ = nullptr;  // the one in use, started
  std::uint64_t attempt_ = 0;            // the latest attempt to start one
  bool starting_ = false;                // whether the latest attempt is still running
  std::chrono::steady_clock::time_point started_at_;
};

class GstDeviceLayer final : public DeviceLayer {
 public:
  // GStreamer starts with the first stream or device look-up (on the voice or call thread),
  // never with the layer: the layer is made at start-up on the window thread.
  explicit GstDeviceLayer(std::optional<DeviceConfig> test_devices) : test_config_(test_devices) {}
  ~GstDeviceLayer() override {
    for (auto& [name, device] : devices_) gst_object_unref(device);
  }

  std::optional<Device> default_input() override {
    if (test_config_) return Device{"test input", *test_config_};
    return find_default("Audio/Source");
  }

  std::optional<Device> default_output() override {
    if (test_config_) return Device{"test output", *test_config_};
    return find_default("Audio/Sink");
  }

  StreamResult build_input(const Device& device, const DeviceConfig& config, InputCallback data,
                           StreamErrorCallback error) override {
    start_gstreamer();
    std::string missing;
    GstElement* source = device_element(device, true, missing);
    GstCaps* caps = raw_caps(config);
    GstElement* convert = source && gives_itself(source, "src", caps) ? nullptr : make("audioconvert", missing);
    GstElement* filter = make("capsfilter", missing);
    GstElement* sink = make("appsink", missing);
    GstElement* pipeline = gst_pipeline_new("voice-input");
    if (!missing.empty() || !source || !filter || !sink) {
      for (GstElement* e : {source, convert, filter, sink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      gst_object_unref(pipeline);
      gst_caps_unref(caps);
      return "нет модуля GStreamer " + missing;
    }
    if (test_config_) {
      // A steady tone at the device's pace, as a live microphone delivers it.
      // Its buffers are the period asked for, or the blocks of the stand-in's own setting.
      // Read from a table of one period: a sine computed for every sample and channel was a
      // good part of what a call's capture thread spent on the stand-in.
      const std::uint32_t frames = test_config_->buffer_frames ? test_config_->buffer_frames : buffer_frames_of(config);
      gst_util_set_object_arg(G_OBJECT(source), "wave", "sine-table");
      g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.5, "samplesperbuffer", static_cast<gint>(frames),
                   nullptr);
    }
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(sink, "sync", FALSE, "max-buffers", 64u, "drop", TRUE, nullptr);
    if (config.buffer_frames) set_period(pipeline, config.buffer_frames, config.sample_rate, true);
    gst_bin_add_many(GST_BIN(pipeline), source, filter, sink, nullptr);
    if (convert) gst_bin_add(GST_BIN(pipeline), convert);
    const bool linked = convert ? gst_element_link_many(source, convert, filter, sink, nullptr)
                                : gst_element_link_many(source, filter, sink, nullptr);
    if (!linked) {
      gst_object_unref(pipeline);
      return std::string("поток записи не собирается");
    }
    gst_object_ref(sink);
    return std::unique_ptr<Stream>(new GstInput(pipeline, sink, config, std::move(data), std::move(error)));
  }

  StreamResult build_output(const Device& device, const DeviceConfig& config, OutputCallback data,
                            StreamErrorCallback error) override {
    start_gstreamer();
    std::string missing;
    GstElement* source = make("appsrc", missing);
    GstElement* sink = device_element(device, false, missing);
    GstCaps* caps = raw_caps(config);
    GstElement* convert = sink && gives_itself(sink, "sink", caps) ? nullptr : make("audioconvert", missing);
    GstElement* pipeline = gst_pipeline_new("voice-output");
    if (!missing.empty() || !source || !sink) {
      for (GstElement* e : {source, convert, sink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      gst_object_unref(pipeline);
      gst_caps_unref(caps);
      return "нет модуля GStreamer " + missing;
    }
    // A few device buffers queued ahead: what the callback writes is heard soon after.
    const guint64 ahead = guint64(buffer_frames_of(config)) * config.channels * sample_bytes(config.format) * 4;
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM, "max-bytes", ahead, nullptr);
    gst_caps_unref(caps);
    if (test_config_) g_object_set(sink, "sync", TRUE, nullptr);
    if (config.buffer_frames) set_period(pipeline, config.buffer_frames, config.sample_rate, false);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    if (convert) gst_bin_add(GST_BIN(pipeline), convert);
    const bool linked = convert ? gst_element_link_many(source, convert, sink, nullptr)
                                : gst_element_link(source, sink);
    if (!linked) {
      gst_object_unref(pipeline);
      return std::string("поток звука не собирается");
    }
    gst_object_ref(source);
    return std::unique_ptr<Stream>(new GstOutput(pipeline, source, config, std::move(data), std::move(error)));
  }

 private:
  // The desktop's default device of a class: the one the sound server marks default, else
  // the first. No server, no device.
  std::optional<Device> find_default(const char* klass) {
    start_gstreamer();
    std::optional<Device> found;
    // No device at all: the server may have come up after the providers were started (a
    // program started before the desktop's sound), so they are started again. A server lists
    // some device (a sink) even where the class asked for has none: that is not started again.
    GList* devices = DeviceWatch::get().devices(false);
    if (!devices) devices = DeviceWatch::get().devices(true);
    GstDevice* chosen = nullptr;
    for (GList* at = devices; at; at = at->next) {
      auto* device = GST_DEVICE(at->data);
      if (!gst_device_has_classes(device, klass)) continue;
      if (!chosen) chosen = device;
      GstStructure* props = gst_device_get_properties(device);
      gboolean is_default = FALSE;
      if (props && gst_structure_get_boolean(props, "is-default", &is_default) && is_default) chosen = device;
      if (props) gst_structure_free(props);
      if (is_default) break;
    }
    if (chosen) {
      gchar* name = gst_device_get_display_name(chosen);
      GstCaps* caps = gst_device_get_caps(chosen);
      found = Device{name ? name : klass, config_of(caps, std::strcmp(klass, "Audio/Source") == 0)};
      if (caps) gst_caps_unref(caps);
      g_free(name);
      std::lock_guard lock(mutex_);
      auto& slot = devices_[found->name];
      if (slot) gst_object_unref(slot);
      slot = GST_DEVICE(gst_object_ref(chosen));
    }
    g_list_free_full(devices, gst_object_unref);
    return found;
  }

  GstElement* device_element(const Device& device, bool input, std::string& missing) {
    if (test_config_) return make(input ? "audiotestsrc" : "fakesink", missing);
    {
      std::lock_guard lock(mutex_);
      if (auto it = devices_.find(device.name); it != devices_.end()) {
        if (GstElement* e = gst_device_create_element(it->second, nullptr)) return e;
      }
    }
    return make(input ? "autoaudiosrc" : "autoaudiosink", missing);
  }

  std::optional<DeviceConfig> test_config_;
  std::mutex mutex_;
  std::map<std::string, GstDevice*> devices_;
};

}  // namespace

bool pipewire_server_may_listen() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  const std::string name = remote && *remote ? remote : "pipewire-0";
  if (name.find('/') != std::string::npos) return true;
  const char* const dirs[] = {std::getenv("PIPEWIRE_RUNTIME_DIR"), std::getenv("XDG_RUNTIME_DIR"),
                              std::getenv("USERPROFILE"), "/run/pipewire"};
  for (const char* dir : dirs) {
    std::error_code error;
    if (dir && *dir && std::filesystem::exists(std::filesystem::path(dir) / name, error)) return true;
  }
  return false;
}

std::unique_ptr<DeviceLayer> make_gst_device_layer(std::optional<DeviceConfig> test_devices) {
  return std::make_unique<GstDeviceLayer>(test_devices);
}

void start_gstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

DeviceLayer& system_device_layer() {
  static DeviceLayer* layer = [] {
    const char* setting = std::getenv("ZZ_AUDIO_TEST_DEVICES");
    return make_gst_device_layer(setting ? parse_test_devices(setting) : std::nullopt).release();
  }();  // lives for the process
  return *layer;
}

}  // namespace zz::audio
