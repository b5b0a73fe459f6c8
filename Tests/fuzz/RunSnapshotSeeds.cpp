// Writes the seeds of the run-snapshot fuzz target with the snapshot's own
// writer: seeds_runsnapshotseeds run_snapshot <folder>. A snapshot of fresh
// records and one with values in every record, then cut copies of each.
#include <cstdio>
#include <string>
#include <vector>

#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"
#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tests/fuzz/GameFuzzSupport.h"

namespace
{
// T must carry kScriptTypeName, and that name must be the class whose layout T mirrors, because
// the cast is unchecked.
template<class T>
T* New()
{
    return static_cast<T*>(covane::NewObject(covane::ClassFromFullName(T::kScriptTypeName)));
}

// Both variants get the four top-level records, so the fresh text covers records without chosen
// values, and the filled one adds values and nesting to the same skeleton.
std::string Written(bool filled)
{
    auto* snapshot = New<RunSnapshot>();
    snapshot->formatVersion = RunSnapshot::kFormatVersion;
    snapshot->environment = New<SnapshotEnvironment>();
    snapshot->run = New<RunControllerSnapshot>();
    snapshot->player = New<PlayerSnapshot>();
    snapshot->camera = New<CameraSnapshot>();
    if (filled)
    {
        snapshot->environment->currentTheme = 3;
        snapshot->environment->coinsEnabled = true;
        snapshot->environment->tutorialFlags = covane::ArrayNew(covane::ClassFromFullName("System.Boolean"), 4);
        snapshot->environment->guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
        snapshot->run->distance = 1234.5f;
        snapshot->run->running = true;
        snapshot->run->heading = 3;
        snapshot->player->position = KemraEngine::Vector3(1.5f, 0.0f, 820.25f);
        // The squares of the parts add up to 1 (0.5 + 0.5), so this is a unit rotation.
        snapshot->player->rotation = KemraEngine::Quaternion{0.0f, 0.7071068f, 0.0f, 0.7071068f};
        snapshot->player->score = 1410;
        snapshot->player->coinsCollected = 8;
        snapshot->camera->position = KemraEngine::Vector3(0.0f, 20.0f, -40.0f);
        // A root section with one linked section carrying a coin, and a zone
        // target in the controller's list: the nested and included records.
        auto* root = New<SectionSnapshot>();
        root->name = covane::StringNew("Section 4");
        root->kind = 5;
        root->theme = 1;
        auto* ahead = New<SectionSnapshot>();
        ahead->name = covane::StringNew("Section 5");
        ahead->kind = 5;
        ahead->theme = 1;
        ahead->entrySide = 1;
        // The list is typed by the base record while the coin added to it is a
        // PooledEntitySnapshotB, so the seed holds an element whose class differs from the list's
        // declared one.
        ahead->entities = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<PooledEntitySnapshot>"));
        PooledEntitySnapshot* coin = New<PooledEntitySnapshotB>();
        coin->pickupKind = 1;
        // ListAdd is given the address of the reference, not the reference itself, which is why
        // the coin is held in a variable of the element type.
        covane::ListAdd(ahead->entities, &coin);
        root->neighbourNegZ = ahead;
        snapshot->run->sections = root;
        snapshot->run->entities =
            covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<SnapshotTransformState>"));
        // Again a derived record in a list of its base type. Its section name repeats that of the
        // linked section above.
        SnapshotTransformState* target = New<EffectEntity::SavedState>();
        target->sectionName = covane::StringNew("Section 5");
        covane::ListAdd(snapshot->run->entities, &target);
    }
    return covane::XmlSerialize(snapshot, covane::ClassFromFullName(RunSnapshot::kScriptTypeName));
}
}

int main(int argc, char** argv)
{
    // The exit code is 2 for wrong arguments, 1 when a seed could not be written and 0 otherwise.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s run_snapshot <folder>\n", argv[0]);
        return 2;
    }
    // This has to come before Written, which looks up script classes and creates their objects.
    gamefuzz::Start();
    const std::string folder = argv[2];
    bool ok = true;
    for (bool filled : {false, true})
    {
        const std::string text = Written(filled);
        const std::string name = folder + (filled ? "/filled" : "/fresh");
        ok = fuzzseeds::WriteSeed(name, text) && ok;
        // The first half of the text lacks the closing root tag, so it leads the reader to its
        // error path: a text of 1001 bytes is cut to 500.
        ok = fuzzseeds::WriteSeed(name + "-cut", text.substr(0, text.size() / 2)) && ok;
    }
    return ok ? 0 : 1;
}
