#pragma once

// Owning handles for GLib and AT-SPI objects.

#include <glib-object.h>
#include <memory>

namespace qz::platform::x11 {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an extra reference: for objects lent to us (an event's source).
template <class T> GObjectPtr<T> retained(T* object) {
    return GObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
template <class T> using GPtr = std::unique_ptr<T, GFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const {
        if (table != nullptr) {
            g_hash_table_unref(table);
        }
    }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GArrayUnref {
    void operator()(GArray* array) const {
        if (array != nullptr) {
            g_array_unref(array);
        }
    }
};
using GArrayPtr = std::unique_ptr<GArray, GArrayUnref>;

struct GMainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GMainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

// The GError** out-parameter of a call; frees what it receives.
class GErrorSlot {
  public:
    GErrorSlot() = default;
    ~GErrorSlot() { clear(); }
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;

    GError** out() {
        clear();
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

  private:
    void clear() {
        if (error_ != nullptr) {
            g_error_free(error_);
            error_ = nullptr;
        }
    }
    GError* error_ = nullptr;
};

} // namespace qz::platform::x11
