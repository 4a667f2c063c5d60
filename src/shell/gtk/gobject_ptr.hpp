#pragma once
// Owning holders for GLib/GObject/WebKit handles: every reference the backend
// takes is released by a destructor, never by a bare unref call.

#include <memory>
#include <utility>

#include <glib-object.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"

namespace calvex::shell::gtk {

// Holds one strong reference of a GObject.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a constructor or "transfer full").
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own (a "transfer none" pointer).
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  // Sinks a floating reference (new widgets, user scripts handed around).
  static GObjectPtr sink(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

using shell::GBytesPtr;
using shell::GCharPtr;
using shell::GErrorPtr;
using shell::GUriPtr;

struct SoupHeadersDeleter {
  void operator()(SoupMessageHeaders* h) const { soup_message_headers_unref(h); }
};
using SoupHeadersPtr = std::unique_ptr<SoupMessageHeaders, SoupHeadersDeleter>;

struct UserScriptDeleter {
  void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptDeleter>;

struct ApplicationInfoDeleter {
  void operator()(WebKitApplicationInfo* i) const { webkit_application_info_unref(i); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoDeleter>;

// A GSource id removed when the holder goes away.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    reset();
    id_ = std::exchange(other.id_, 0);
    return *this;
  }
  ~SourceId() { reset(); }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_) g_source_remove(id_);
    id_ = 0;
  }

 private:
  guint id_ = 0;
};

}  // namespace calvex::shell::gtk
