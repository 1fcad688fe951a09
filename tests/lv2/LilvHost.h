#pragma once
// Our LV2 test host over lilv: the world of every bundle on LV2_PATH, the
// plug-in found there by URI, and instances of it, driven through the
// plug-in's descriptor as real hosts drive it.

#include <lilv/lilv.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel::lv2host {

// A lilv node that frees itself.
class Node {
public:
    explicit Node(LilvNode* node) : node_(node) {}
    ~Node() { lilv_node_free(node_); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    const LilvNode* get() const { return node_; }

private:
    LilvNode* node_;
};

// The bundles on LV2_PATH (lilv's default path without it), and one plug-in among them.
class PluginWorld {
public:
    // Throws std::runtime_error when no bundle holds the plug-in.
    explicit PluginWorld(const std::string& uri) : world_(lilv_world_new()) {
        lilv_world_load_all(world_);
        const Node uriNode(lilv_new_uri(world_, uri.c_str()));
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uriNode.get());
        if (plugin_ == nullptr) {
            lilv_world_free(world_);
            throw std::runtime_error("no LV2 plug-in " + uri + " on LV2_PATH");
        }
    }
    ~PluginWorld() { lilv_world_free(world_); }
    PluginWorld(const PluginWorld&) = delete;
    PluginWorld& operator=(const PluginWorld&) = delete;

    LilvWorld* world() const { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    Node uri(const char* text) const { return Node(lilv_new_uri(world_, text)); }

    // The default of every port (NaN for ports without one).
    std::vector<float> portDefaults() const {
        std::vector<float> defaults(lilv_plugin_get_num_ports(plugin_));
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        return defaults;
    }

private:
    LilvWorld* world_;
    const LilvPlugin* plugin_;
};

// One instance, instantiated by lilv and freed on destruction.
class Instance {
public:
    // Throws std::runtime_error when instantiation fails.
    Instance(const PluginWorld& world, double rate)
        : instance_(lilv_plugin_instantiate(world.plugin(), rate, nullptr)) {
        if (instance_ == nullptr) throw std::runtime_error("cannot instantiate the plug-in");
    }
    ~Instance() {
        if (active_) lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void connect(std::uint32_t port, void* data) {
        lilv_instance_connect_port(instance_, port, data);
    }
    void activate() {
        lilv_instance_activate(instance_);
        active_ = true;
    }
    void deactivate() {
        lilv_instance_deactivate(instance_);
        active_ = false;
    }
    void run(std::uint32_t frames) { lilv_instance_run(instance_, frames); }
    const LV2_Descriptor* descriptor() const { return lilv_instance_get_descriptor(instance_); }

private:
    LilvInstance* instance_;
    bool active_ = false;
};

}  // namespace tandrel::lv2host
