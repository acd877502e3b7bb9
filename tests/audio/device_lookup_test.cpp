// Looking up the desktop's sound devices while one of GStreamer's device providers does not
// return from its start. A process of its own: the provider registered here takes part in
// every device monitor the process starts.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/gst_device_layer.h"

namespace {

using namespace std::chrono_literals;

// The stuck provider: its start waits until `released`, then lists one microphone.
struct ProviderControl {
  std::mutex mutex;
  std::condition_variable changed;
  int starts = 0;
  bool released = false;
};

ProviderControl& control() {
  static ProviderControl* c = new ProviderControl;  // outlives threads left waiting in a start
  return *c;
}

void release_stuck_starts() {
  {
    std::lock_guard lock(control().mutex);
    control().released = true;
  }
  control().changed.notify_all();
}

struct StandInDevice {
  GstDevice parent;
};
struct StandInDeviceClass {
  GstDeviceClass parent_class;
};
G_DEFINE_TYPE(StandInDevice, stand_in_device, GST_TYPE_DEVICE)
void stand_in_device_class_init(StandInDeviceClass*) {}
void stand_in_device_init(StandInDevice*) {}

struct StuckProvider {
  GstDeviceProvider parent;
};
struct StuckProviderClass {
  GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(StuckProvider, stuck_provider, GST_TYPE_DEVICE_PROVIDER)

gboolean stuck_provider_start(GstDeviceProvider* provider) {
  {
    std::unique_lock lock(control().mutex);
    ++control().starts;
    control().changed.wait(lock, [] { return control().released; });
  }
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
  GstStructure* props = gst_structure_new("properties", "is-default", G_TYPE_BOOLEAN, TRUE, nullptr);
  GstDevice* device = GST_DEVICE(g_object_new(stand_in_device_get_type(), "display-name", "Микрофон из теста",
                                              "device-class", "Audio/Source", "caps", caps, "properties", props,
                                              nullptr));
  gst_caps_unref(caps);
  gst_structure_free(props);
  gst_device_provider_device_add(provider, device);
  return TRUE;
}
void stuck_provider_stop(GstDeviceProvider*) {}

void stuck_provider_class_init(StuckProviderClass* klass) {
  auto* provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
  provider_class->start = stuck_provider_start;
  provider_class->stop = stuck_provider_stop;
  gst_device_provider_class_set_static_metadata(provider_class, "Stuck test provider", "Audio/Source",
                                                "A provider whose start may not return", "tests");
}
void stuck_provider_init(StuckProvider*) {}

gboolean register_stuck_provider(GstPlugin* plugin) {
  return gst_device_provider_register(plugin, "zzstuckprovider", GST_RANK_PRIMARY, stuck_provider_get_type());
}

// The layer's default microphone's name (or "none"), looked up on a thread of its own, as a
// call's device opening does; nothing when the look-up has not answered within `limit`. A
// look-up that never answers is left to its thread.
std::optional<std::string> microphone_within(zz::audio::DeviceLayer& layer, std::chrono::milliseconds limit) {
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = answer->get_future();
  std::thread([&layer, answer] {
    const std::optional<zz::audio::Device> device = layer.default_input();
    answer->set_value(device ? device->name : "none");
  }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST(DeviceLookup, AProviderStuckInItsStartHoldsUpNoLookUp) {
  zz::audio::start_gstreamer();
  ASSERT_TRUE(gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "zzstuckprovider",
                                         "a device provider for tests", register_stuck_provider, "1.0", "LGPL", "tests",
                                         "tests", "tests"));
  // The desktop's own providers take no part: the look-up sees the stand-in's microphone only.
  GList* providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
  for (GList* at = providers; at; at = at->next) {
    GstPluginFeature* feature = GST_PLUGIN_FEATURE(at->data);
    if (std::string(gst_plugin_feature_get_name(feature)) != "zzstuckprovider")
      gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
  }
  gst_plugin_feature_list_free(providers);
  auto layer = zz::audio::make_gst_device_layer(std::nullopt);

  // The start does not return: the look-up answers without it (no microphone) instead of
  // waiting for ever, and every later look-up with it.
  EXPECT_EQ(microphone_within(*layer, 8s), std::optional<std::string>("none"))
      << "the look-up waited for a stuck start";
  // While it is stuck, a look-up neither waits for it again nor starts another, which would
  // only wait behind it (the provider is one object per process).
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(microphone_within(*layer, 8s), std::optional<std::string>("none"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the look-up waited for the stuck start again";
  {
    std::lock_guard lock(control().mutex);
    EXPECT_EQ(control().starts, 1);
  }

  // When the start returns at last, its monitor is taken: the microphone is found, without
  // another start.
  release_stuck_starts();
  std::optional<std::string> found;
  for (const auto end = std::chrono::steady_clock::now() + 8s; std::chrono::steady_clock::now() < end;) {
    found = microphone_within(*layer, 8s);
    if (found != std::optional<std::string>("none")) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(found, std::optional<std::string>("Микрофон из теста"));
  std::lock_guard lock(control().mutex);
  EXPECT_EQ(control().starts, 1);
}

}  // namespace
