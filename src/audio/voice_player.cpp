/*
 * Plays a voice message held in memory on the default output device, blocking its calling thread
 * until the audio has played out, a stop is asked for or something fails. A GStreamer pipeline
 * decodes the bytes on its own threads into a small sink. The player loop pulls packets from
 * there, resamples them to the device's rate and channels and appends them to a queue that the
 * output callback empties. The device sets the pace: a full queue pauses the loop, and the full
 * sink then blocks the decoder. Opening must succeed before packets are pulled, and the end report
 * comes once, on whichever path the function returns.
 */
#include "audio/voice_player.h"

#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/gst_device_layer.h"

namespace zz::audio {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Also a signal inside the decoder: `open()` compares a failure with this text to decide on a
// second attempt, so it must stay different from the three below.
constexpr const char* kNotAFormat = "формат голосового не поддерживается";
constexpr const char* kNoTrack = "в файле нет звуковой дорожки";
constexpr const char* kNoRate = "неизвестная частота";
constexpr const char* kNoCodec = "кодек голосового не поддерживается";

// The extension's container, for a file whose content alone does not tell it.
const char* caps_for_extension(const std::string& extension) {
  // The match is exact: lower case and no leading dot, so "OGG" or ".ogg" gets no hint.
  if (extension == "ogg" || extension == "oga" || extension == "opus") return "application/ogg";
  if (extension == "wav") return "audio/x-wav";
  if (extension == "mp3") return "audio/mpeg,mpegversion=(int)1";
  if (extension == "m4a" || extension == "mp4" || extension == "aac") return "video/quicktime";
  if (extension == "webm") return "video/webm";
  // Without a hint there is no second attempt, and the first failure stands.
  return nullptr;
}

// One decoded packet, the end of the data, or a break.
struct Packet {
  // Interleaved, so 1024 values of a stereo track are 512 frames. Empty when the buffer could not
  // be mapped.
  std::vector<float> samples;
};
struct EndOfData {};
// The wait ran out with neither an error nor the end; the player goes round again, which lets it
// notice a stop.
struct NoPacketYet {};
// The text goes to stderr; the listener is told kVoiceFileDamaged instead.
struct Broken {
  std::string text;
};
using Next = std::variant<Packet, EndOfData, NoPacketYet, Broken>;

// The file decoder: the bytes as a seekable in-memory stream ! decodebin ! audioconvert !
// 32-bit float interleaved at the track's own rate and channels ! appsink. The sink holds a
// few packets only, so decoding waits for the player.
class VoiceDecoder {
 public:
  // The state goes to NULL first, which ends the streaming threads whose signal handlers hold a
  // raw pointer to this object.
  ~VoiceDecoder() {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    if (sink_) gst_object_unref(sink_);
  }

  // Nothing when the file is ready to decode, else the failure text.
  std::optional<std::string> open(const std::string& bytes, const std::string& extension, const std::atomic<bool>& stop) {
    start_gstreamer();
    auto attempt = open_once(bytes, nullptr, stop);
    // The extension speaks only when the content alone did not tell the format.
    if (attempt && *attempt == kNotAFormat) {
      if (const char* caps = caps_for_extension(extension)) {
        // `open_once()` overwrites the element pointers, so the failed pipeline must be released
        // first. A stop also arrives here as kNotAFormat; the second attempt then gives up at its
        // first check of `stop`.
        reset();
        attempt = open_once(bytes, caps, stop);
      }
    }
    return attempt;
  }

  std::uint32_t rate() const { return rate_; }
  std::size_t channels() const { return channels_; }
  float total() const { return total_; }
  // Some parsers learn the length only after the first frames (MP3 without a header that
  // tells it): asked again while it is unknown.
  float refresh_total() {
    if (total_ <= 0) total_ = duration_seconds();
    return total_;
  }

  Next next(std::chrono::milliseconds wait) {
    // Looked for before the pull, so an error wins over packets still waiting in the sink.
    if (auto error = bus_error()) return Broken{*error};
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), GstClockTime(wait.count()) * GST_MSECOND);
    if (!sample) {
      // The error may have arrived during the wait. Asking before the end-of-stream test keeps a
      // broken file from passing for one that ended normally.
      if (auto error = bus_error()) return Broken{*error};
      if (gst_app_sink_is_eos(GST_APP_SINK(sink_))) return EndOfData{};
      return NoPacketYet{};
    }
    Packet packet;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* data = reinterpret_cast<const float*>(map.data);
        // Copied, because the mapped memory is given back just below. 4096 bytes make 1024
        // samples.
        packet.samples.assign(data, data + map.size / sizeof(float));
        gst_buffer_unmap(buffer, &map);
      }
    }
    gst_sample_unref(sample);
    return packet;
  }

 private:
  void reset() {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
      pipeline_ = nullptr;
    }
    if (sink_) {
      gst_object_unref(sink_);
      sink_ = nullptr;
    }
    // Cleared after the pipeline has stopped, when its pad signals can no longer change them.
    audio_pads_ = 0;
    other_pads_ = 0;
    no_more_pads_ = false;
  }

  // Builds the pipeline, pauses it until the first packet is decoded, reads the track's format
  // from that packet, then sets it playing. A failure may leave `pipeline_` and `sink_` set;
  // `reset()` or the destructor releases them.
  std::optional<std::string> open_once(const std::string& bytes, const char* hint, const std::atomic<bool>& stop) {
    pipeline_ = gst_pipeline_new("voice-decoder");
    GstElement* source = gst_element_factory_make("giostreamsrc", nullptr);
    GstElement* typed = hint ? gst_element_factory_make("capsfilter", nullptr) : nullptr;
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    convert_ = gst_element_factory_make("audioconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!source || !decode || !convert_ || !filter || !sink || (hint && !typed)) {
      // The elements are not in the bin yet and still have floating references, so each is claimed
      // and then dropped to free it.
      for (GstElement* e : {source, typed, decode, convert_, filter, sink})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      return std::string(kNoCodec);
    }
    // A reference of our own besides the one the bin takes over, hence the separate unref in
    // `reset()` and the destructor.
    sink_ = GST_ELEMENT(gst_object_ref(sink));
    // The bytes stay alive in the caller for the decoder's whole life.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    g_object_set(source, "stream", stream, nullptr);
    g_object_unref(stream);
    // `next()` reads the buffers as plain floats and depends on this format. Rate and channels are
    // left open, so the track's own pass through.
    GstCaps* f32 = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
    g_object_set(filter, "caps", f32, nullptr);
    gst_caps_unref(f32);
    // Without clock sync packets are handed out as soon as they are decoded. A full sink blocks
    // the decoding thread instead of dropping audio.
    g_object_set(sink, "sync", FALSE, "max-buffers", 8u, "drop", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source, decode, convert_, filter, sink, nullptr);
    // decodebin is not linked to the converter here: its output pads appear once it knows the
    // streams, and `on_pad_added()` makes that link.
    bool linked = gst_element_link_many(convert_, filter, sink, nullptr);
    if (typed) {
      GstCaps* caps = gst_caps_from_string(hint);
      g_object_set(typed, "caps", caps, nullptr);
      gst_caps_unref(caps);
      gst_bin_add(GST_BIN(pipeline_), typed);
      linked = linked && gst_element_link_many(source, typed, decode, nullptr);
    } else {
      linked = linked && gst_element_link(source, decode);
    }
    if (!linked) return std::string(kNoCodec);
    // Connected before the state change, since pads and types may be announced from streaming
    // threads as soon as the pipeline starts.
    g_signal_connect(decode, "pad-added", G_CALLBACK(&VoiceDecoder::on_pad_added), this);
    g_signal_connect(decode, "no-more-pads", G_CALLBACK(&VoiceDecoder::on_no_more_pads), this);
    // An element inside decodebin, looked up by name. If it is not there, `found_type_` keeps the
    // value set below.
    if (GstElement* typefind = gst_bin_get_by_name(GST_BIN(decode), "typefind")) {
      g_signal_connect(typefind, "have-type", G_CALLBACK(&VoiceDecoder::on_have_type), this);
      gst_object_unref(typefind);
    }
    {
      std::lock_guard lock(type_mutex_);
      found_type_ = hint ? hint : "";
    }

    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return first_error_text();
    // Until the first packet reaches the sink (the track and its format are known) or the
    // file is refused.
    GstBus* bus = gst_element_get_bus(pipeline_);
    std::optional<std::string> failure;
    bool ready = false;
    const auto deadline = Clock::now() + 10s;
    while (!ready && !failure) {
      // Checked at least about every 30 ms, the bus wait below. Each attempt has its own 10 s, so
      // a file tried twice can take about 20 s to be refused.
      if (stop.load() || Clock::now() > deadline) {
        failure = std::string(kNotAFormat);
        break;
      }
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, 30 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS));
      if (!message) continue;
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
        ready = true;
      } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        failure = open_error_text(message);
      } else {
        // The data ended before the pipeline was ready: a linked track that gave no sound counts
        // as an unsupported format, otherwise there was no track.
        failure = std::string(audio_pads_ ? kNotAFormat : kNoTrack);
      }
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (failure) return failure;
    if (!audio_pads_) return std::string(kNoTrack);

    // No wait is needed, as the pipeline has already prerolled. Looking at the preroll loses no
    // audio: the same sample is still the first one `next()` pulls.
    GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 0);
    if (!preroll) return std::string(kNoTrack);
    GstAudioInfo info;
    const bool known = gst_audio_info_from_caps(&info, gst_sample_get_caps(preroll));
    gst_sample_unref(preroll);
    if (!known || GST_AUDIO_INFO_RATE(&info) <= 0) return std::string(kNoRate);
    rate_ = static_cast<std::uint32_t>(GST_AUDIO_INFO_RATE(&info));
    // At least 1, because the player divides sample counts by it.
    channels_ = std::max<std::size_t>(std::size_t(GST_AUDIO_INFO_CHANNELS(&info)), 1);
    // A WAV whose header declares more than the file holds was cut: its declared length
    // counts, so the early end shows.
    total_ = std::max(duration_seconds(), declared_wav_seconds(bytes));
    // A paused sink hands out no further samples, so `next()` needs the playing state.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return first_error_text();
    return std::nullopt;
  }

  float duration_seconds() {
    gint64 duration = 0;
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration > 0)
      return float(double(duration) / double(GST_SECOND));
    return 0;
  }

  // The length a PCM WAV's header declares (its data chunk's size), 0 for any other file.
  static float declared_wav_seconds(const std::string& bytes) {
    // Little-endian. Each byte goes through an unsigned type first, or a negative `char` would
    // spread its sign over the higher bits. The caller makes sure that four bytes exist at `at`.
    auto u32 = [&](std::size_t at) {
      return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
             std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return 0;
    std::uint32_t byte_rate = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
      const std::uint32_t size = u32(at + 4);
      // The byte rate lies 8 bytes into the chunk's body, after its 8-byte header: offset 16,
      // ending at 20.
      if (bytes.compare(at, 4, "fmt ") == 0 && at + 20 <= bytes.size()) byte_rate = u32(at + 16);
      // Needs the "fmt " chunk to have come first, else 0. A size of 1,764,000 at 176,400 bytes
      // per second gives 10 s, whether or not the file holds that much.
      if (bytes.compare(at, 4, "data") == 0) return byte_rate ? float(double(size) / byte_rate) : 0.0f;
      // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
      at += 8 + std::size_t(size) + (size & 1);
    }
    return 0;
  }

  // The decoder's refusals in the player's words.
  std::string open_error_text(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = kNotAFormat;
    if (error) {
      // With a plugin missing, an unrecognised type stays kNotAFormat, which allows the attempt by
      // extension. For a media type, an audio pad or no pads at all points to the codec; other
      // pads alone mean there is no sound track.
      if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN)
        text = !media_type_found() ? kNotAFormat : audio_pads_ || !other_pads_ ? kNoCodec : kNoTrack;
      else if (error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND)
        text = kNoCodec;
      else if (!audio_pads_ && no_more_pads_)
        text = kNoTrack;
      g_error_free(error);
    }
    return text;
  }

  std::string first_error_text() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return kNotAFormat;
    std::string text = open_error_text(message);
    gst_message_unref(message);
    return text;
  }

  // Does not wait. It takes the error off the bus, so the same one is not reported twice.
  std::optional<std::string> bus_error() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return std::nullopt;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "ошибка декодера";
    if (error) g_error_free(error);
    gst_message_unref(message);
    return text;
  }

  // The first audio stream goes to the converter; other streams are left unlinked.
  static void on_pad_added(GstElement*, GstPad* pad, gpointer self_ptr) {
    auto* self = static_cast<VoiceDecoder*>(self_ptr);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may have no fixed caps yet; the query then tells what it could carry.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool audio = caps && gst_caps_get_size(caps) > 0 &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps) gst_caps_unref(caps);
    if (!audio) {
      ++self->other_pads_;
      return;
    }
    GstPad* target = gst_element_get_static_pad(self->convert_, "sink");
    // A further audio track finds the converter taken and is counted in neither counter.
    if (!gst_pad_is_linked(target) && gst_pad_link(pad, target) == GST_PAD_LINK_OK) ++self->audio_pads_;
    gst_object_unref(target);
  }

  // Whether typefinding named a media container or stream (not a text, a picture, an archive).
  bool media_type_found() {
    std::lock_guard lock(type_mutex_);
    for (const char* prefix : {"audio/", "video/", "application/ogg", "application/x-id3", "application/x-apetag",
                               "application/x-3gp", "application/x-matroska", "application/x-rtp"})
      if (found_type_.rfind(prefix, 0) == 0) return true;
    return false;
  }

  static void on_have_type(GstElement*, guint, GstCaps* caps, gpointer self_ptr) {
    auto* self = static_cast<VoiceDecoder*>(self_ptr);
    if (!caps || gst_caps_get_size(caps) == 0) return;
    std::lock_guard lock(self->type_mutex_);
    // The bare name without fields, which is what the prefixes in `media_type_found()` are matched
    // against.
    self->found_type_ = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  }

  static void on_no_more_pads(GstElement*, gpointer self_ptr) { static_cast<VoiceDecoder*>(self_ptr)->no_more_pads_ = true; }

  GstElement* pipeline_ = nullptr;
  // Borrowed: the pipeline owns it, so it is not released separately.
  GstElement* convert_ = nullptr;
  GstElement* sink_ = nullptr;
  // Written on GStreamer's streaming threads and read on the player's, hence atomic.
  std::atomic<int> audio_pads_{0};
  std::atomic<int> other_pads_{0};
  std::atomic<bool> no_more_pads_{false};
  std::mutex type_mutex_;
  std::string found_type_;
  std::uint32_t rate_ = 0;
  std::size_t channels_ = 1;
  float total_ = 0;
};

// What the output callbacks share with the player besides the queue: the device's last
// error, for a device that stopped taking samples.
struct OutputShared {
  PlaybackQueue queue;
  std::mutex mutex;
  std::string last_error;
};

}  // namespace

// `bytes` is taken by value and outlives the decoder, which reads it in place. `reports` is a
// reference, so it must stay valid until this returns; both of its callbacks run on the calling
// thread.
void voice_player_main(DeviceLayer& layer, std::string bytes, std::string extension,
                       std::shared_ptr<std::atomic<bool>> stop, const VoicePlayerReports& reports) {
  auto end = [&](std::optional<std::string> failure) {
    if (reports.end) reports.end(failure);
  };
  std::optional<std::string> outcome;
  {
    VoiceDecoder decoder;
    // A stop while the file is still being opened is no failure of the file.
    if (auto failure = decoder.open(bytes, extension, *stop)) return end(stop->load() ? std::nullopt : failure);
    const std::optional<Device> device = layer.default_output();
    if (!device) return end(std::string("нет устройства вывода звука"));
    const DeviceConfig config{device->config.sample_rate, device->config.channels, device->config.format, 0};
    if (config.sample_rate == 0 || config.channels == 0) return end(std::string("звук: нет настроек устройства"));

    // The callbacks hold their own shares, so the queue and the error text live as long as the
    // stream may still use them.
    auto shared = std::make_shared<OutputShared>();
    const std::size_t channels = config.channels;
    OutputCallback data;
    if (config.format == SampleFormat::f32)
      data = OutputF32([shared, channels](std::span<float> out) { shared->queue.fill(out, channels); });
    else
      data = OutputI16([shared, channels](std::span<std::int16_t> out) { shared->queue.fill(out, channels); });
    // An error does not end the playback by itself. Its text is kept for `stalled()`, which uses
    // it if the device really stops taking samples.
    auto on_error = [shared](const std::string& text) {
      std::fprintf(stderr, "audio stream error: %s\n", text.c_str());
      std::lock_guard lock(shared->mutex);
      shared->last_error = text;
    };
    StreamResult built = layer.build_output(*device, config, std::move(data), on_error);
    if (auto* text = std::get_if<std::string>(&built)) return end("звук: " + *text);
    std::unique_ptr<Stream> stream = std::move(std::get<std::unique_ptr<Stream>>(built));
    if (auto failure = stream->start()) {
      // The device is let go before the end is told: a listener may play the next note at once.
      stream.reset();
      return end("звук: " + *failure);
    }

    float total = decoder.total();
    const double device_rate = config.sample_rate;
    auto progress = [&] {
      total = decoder.refresh_total();
      // Counts what the device has taken, not what was decoded: 96,000 frames at 48 kHz are 2 s.
      float position = float(double(shared->queue.played.load()) / device_rate);
      if (total > 0) position = std::min(position, total);
      if (reports.progress) reports.progress(position, total);
    };
    // A device that takes nothing for a while (pulled out) ends the playback with its error.
    std::uint64_t seen_played = 0;
    Clock::time_point moved = Clock::now();
    // Gives a text once the played count has stood still for kOutputStallLimit with audio waiting.
    // An empty queue restarts the clock, since the device then has nothing to take. It must be
    // called repeatedly to notice movement.
    auto stalled = [&]() -> std::optional<std::string> {
      const std::uint64_t played = shared->queue.played.load();
      if (played != seen_played || shared->queue.size() == 0) {
        seen_played = played;
        moved = Clock::now();
        return std::nullopt;
      }
      if (Clock::now() - moved < kOutputStallLimit) return std::nullopt;
      std::lock_guard lock(shared->mutex);
      return "звук: " + (shared->last_error.empty() ? std::string("устройство вывода не принимает звук")
                                                     : shared->last_error);
    };

    // In samples, not frames: 48,000 × 2 × 3 / 2 = 144,000 for 48 kHz stereo.
    const std::size_t limit = std::size_t(config.sample_rate) * channels * 3 / 2;
    auto last_post = Clock::now();
    std::optional<VoiceResampler> resampler;
    std::vector<float> out;
    std::uint64_t source_frames = 0;
    bool stopped = false;
    std::optional<std::string> damaged;
    // Playing: decode while the queue holds at most 1.5 s.
    for (;;) {
      if (stop->load()) {
        stopped = true;
        break;
      }
      bool full = false;
      while (shared->queue.size() > limit) {
        full = true;
        if (stop->load()) break;
        if (auto broken = stalled()) {
          outcome = broken;
          break;
        }
        std::this_thread::sleep_for(30ms);
        if (Clock::now() - last_post >= 200ms) {
          progress();
          last_post = Clock::now();
        }
      }
      // The breaks above leave just the waiting loop; this one ends the decoding too.
      if (full && (stop->load() || outcome)) {
        stopped = stop->load();
        break;
      }
      Next next = decoder.next(30ms);
      if (std::holds_alternative<NoPacketYet>(next)) continue;
      // With 10 s declared and 176,400 frames decoded at 44.1 kHz, 4 s is below 9.5 s and the file
      // counts as cut; 9.7 s would pass.
      if (std::holds_alternative<EndOfData>(next)) {
        // An end well before the length the file declares: the file was cut.
        if (total > 0 && decoder.rate() > 0 && double(source_frames) / decoder.rate() < double(total) - 0.5)
          damaged = kVoiceFileDamaged;
        break;
      }
      if (auto* broken = std::get_if<Broken>(&next)) {
        // Kept apart from `outcome`, so that the audio decoded so far is still played before the
        // failure is told.
        damaged = kVoiceFileDamaged;
        std::fprintf(stderr, "voice decoder: %s\n", broken->text.c_str());
        break;
      }
      const std::vector<float>& samples = std::get<Packet>(next).samples;
      // Made with the first packet and kept for the rest, so one resampler sees the whole track in
      // order.
      if (!resampler) resampler.emplace(decoder.rate(), device_rate, decoder.channels(), channels);
      source_frames += samples.size() / decoder.channels();
      out.clear();
      resampler->push(samples, out);
      shared->queue.append(out);
      if (Clock::now() - last_post >= 200ms) {
        progress();
        last_post = Clock::now();
      }
    }
    // Draining: the queued audio is played out, unless stopped or the device broke.
    if (!stopped && !outcome) {
      for (;;) {
        // An empty queue means the callbacks took everything, though the device may still be
        // sounding it; the short sleep lets that finish before the stream is closed.
        if (shared->queue.size() == 0) {
          std::this_thread::sleep_for(120ms);
          progress();
          outcome = damaged;
          break;
        }
        // `outcome` stays empty here, so a stop is reported as a plain end even for a damaged
        // file.
        if (stop->load()) break;
        if (auto broken = stalled()) {
          outcome = broken;
          break;
        }
        std::this_thread::sleep_for(50ms);
        progress();
      }
    }
    stream.reset();  // the sound stops here
  }
  // Told after the block has released the stream and the decoder, so the listener can start
  // another playback from this call.
  end(outcome);
}

}  // namespace zz::audio
