#include "GstSinkClock.h"

#include <gst/gst.h>

#include <mutex>

namespace {
gboolean onElementAdded(GSignalInvocationHint *, guint nParams, const GValue *params, gpointer)
{
    if (nParams < 2 || !G_VALUE_HOLDS_OBJECT(&params[1]))
        return TRUE;
    auto *element = static_cast<GObject *>(g_value_get_object(&params[1]));
    if (!element)
        return TRUE;
    GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "slave-method");
    if (spec && G_IS_PARAM_SPEC_ENUM(spec)) {
        GEnumValue *none = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(spec)->enum_class, "none");
        if (none)
            g_object_set(element, "slave-method", none->value, nullptr);
    }
    return TRUE; // stay installed
}
// Runs on the provider's thread as it takes a device out of its list,
// before the removal is announced to anyone. The references are never
// given back.
gboolean onDeviceRemoved(GSignalInvocationHint *, guint nParams, const GValue *params, gpointer)
{
    if (nParams < 1 || !G_VALUE_HOLDS_OBJECT(&params[0]))
        return TRUE;
    if (auto *device = static_cast<GstObject *>(g_value_get_object(&params[0]))) {
        gst_object_ref(device);
        gst_object_ref(device);
    }
    return TRUE; // stay installed
}

// A type's signals exist once its class does, and GStreamer makes a class
// with its first object: before any sound device was ever listed there is
// no "removed" to hook. The class is made here and kept.
guint signalOf(const char *name, GType type)
{
    g_type_class_ref(type);
    return g_signal_lookup(name, type);
}
} // namespace

bool GuardRemovedDevices()
{
    static bool guarded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            return;
        const guint signal = signalOf("removed", GST_TYPE_DEVICE);
        if (!signal)
            return;
        g_signal_add_emission_hook(signal, 0, onDeviceRemoved, nullptr, nullptr);
        guarded = true;
    });
    return guarded;
}

bool UnslaveAudioSinks()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            return;
        const guint signal = signalOf("element-added", GST_TYPE_BIN);
        if (!signal)
            return;
        g_signal_add_emission_hook(signal, 0, onElementAdded, nullptr, nullptr);
        installed = true;
    });
    return installed;
}
