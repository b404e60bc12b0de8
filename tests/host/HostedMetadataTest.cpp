#include "PelmoraComponent.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow",
                                     "-Wsign-conversion",
                                     "-Wzero-as-null-pointer-constant",
                                     "-Wpedantic",
                                     "-Wextra-semi",
                                     "-Wnon-virtual-dtor")
#include <lilv/lilv.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// What hosts list about the plug-in before they create it: the VST3 factory's
// vendor, addresses and classes, and the LV2 bundle's class and author. The
// addresses are those of the editor's information overlay.
namespace
{

TEST (HostedMetadata, Vst3FactoryNamesVendorAddressesAndCategory)
{
    const auto binary = juce::File (PELMORA_TEST_VST3_BINARY_DIR).getChildFile ("Pelmora.so");
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();

    // The calls a VST3 host makes on Linux: ModuleEntry, GetPluginFactory, and
    // ModuleExit once it is done with the factory.
    juce::DynamicLibrary library;
    ASSERT_TRUE (library.open (binary.getFullPathName()));

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    const auto moduleEntry = reinterpret_cast<ModuleEntry> (library.getFunction ("ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ModuleExit> (library.getFunction ("ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (moduleEntry (library.getNativeHandle()));

    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo info;
        ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
        EXPECT_STREQ (info.vendor, "Nubrak");
        EXPECT_STREQ (info.url, PelmoraComponent::webAddress);
        EXPECT_STREQ (info.email, PelmoraComponent::emailAddress);

        Steinberg::IPluginFactory2* factory2 = nullptr;
        ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
        ASSERT_NE (factory2, nullptr);

        // The audio effect class is what hosts file and list; the edit
        // controller's class carries the same names.
        int effects = 0;
        for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
        {
            Steinberg::PClassInfo2 classInfo;
            ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), Steinberg::kResultOk);
            SCOPED_TRACE (classInfo.category);
            if (std::strcmp (classInfo.category, kVstAudioEffectClass) == 0)
                ++effects;

            EXPECT_STREQ (classInfo.name, "Pelmora - Vellumoro");
            EXPECT_STREQ (classInfo.vendor, "Nubrak");
            EXPECT_STREQ (classInfo.subCategories, "Fx|Modulation");
            EXPECT_STREQ (classInfo.version, "1.1.0");
        }
        EXPECT_EQ (effects, 1);

        factory2->release();
        factory->release();
    }
    else
    {
        ADD_FAILURE() << "GetPluginFactory gave no factory";
    }

    EXPECT_TRUE (moduleExit());
}

// Owns a lilv world and releases it, with the nodes made for it, at the end.
class LilvQuery
{
public:
    LilvQuery() : world (lilv_world_new()) {}

    ~LilvQuery()
    {
        for (auto* node : nodes)
            lilv_node_free (node);
        lilv_world_free (world);
    }

    LilvNode* uri (const char* text) { return keep (lilv_new_uri (world, text)); }
    LilvNode* keep (LilvNode* node)
    {
        nodes.add (node);
        return node;
    }

    LilvWorld* const world;

private:
    juce::Array<LilvNode*> nodes;

    JUCE_DECLARE_NON_COPYABLE (LilvQuery)
};

std::string textOf (const LilvNode* node)
{
    return node != nullptr && lilv_node_as_string (node) != nullptr ? lilv_node_as_string (node) : "(none)";
}

TEST (HostedMetadata, Lv2BundleDeclaresAPhaserAndItsAuthor)
{
    const auto bundle = juce::File (PELMORA_TEST_LV2_BUNDLE_DIR);
    const auto lv2Bundles = juce::File (PELMORA_TEST_LV2_BUNDLES_DIR);
    ASSERT_TRUE (bundle.getChildFile ("dsp.ttl").existsAsFile()) << bundle.getFullPathName();
    ASSERT_TRUE (lv2Bundles.getChildFile ("core/manifest.ttl").existsAsFile()) << lv2Bundles.getFullPathName();

    // A host's scan of a search path that holds LV2's own bundles, whose class
    // tree gives the label hosts show, and the folder of this build's bundle.
    LilvQuery query;
    const auto searchPath = lv2Bundles.getFullPathName() + ":" + bundle.getParentDirectory().getFullPathName();
    lilv_world_set_option (query.world, LILV_OPTION_LV2_PATH, query.keep (lilv_new_string (query.world, searchPath.toRawUTF8())));
    lilv_world_load_all (query.world);

    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (query.world), query.uri (PELMORA_TEST_LV2_URI));
    ASSERT_NE (plugin, nullptr);

    // Declared in the bundle itself, whatever the host knows of LV2's classes.
    const auto phaserClass = "http://lv2plug.in/ns/lv2core#PhaserPlugin";
    auto* types = lilv_plugin_get_value (plugin, query.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
    ASSERT_NE (types, nullptr);
    EXPECT_TRUE (lilv_nodes_contains (types, query.uri (phaserClass)));
    EXPECT_TRUE (lilv_nodes_contains (types, query.uri ("http://lv2plug.in/ns/lv2core#Plugin")));
    lilv_nodes_free (types);

    const auto* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_EQ (textOf (lilv_plugin_class_get_uri (pluginClass)), phaserClass);
    EXPECT_EQ (textOf (lilv_plugin_class_get_label (pluginClass)), "Phaser Plugin");

    EXPECT_EQ (textOf (query.keep (lilv_plugin_get_name (plugin))), "Pelmora - Vellumoro");
    EXPECT_EQ (textOf (query.keep (lilv_plugin_get_author_name (plugin))), "Nubrak");
    EXPECT_EQ (textOf (query.keep (lilv_plugin_get_author_homepage (plugin))), PelmoraComponent::webAddress);
    EXPECT_EQ (textOf (query.keep (lilv_plugin_get_author_email (plugin))), std::string ("mailto:") + PelmoraComponent::emailAddress);
}

} // namespace
