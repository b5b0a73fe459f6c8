#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// A camera-facing ribbon behind its game object: while it emits it records
// the path of its own origin as timed points (in the space of meshParent),
// and when a rebuild is due it turns them into a strip mesh, two vertices a
// point set apart sideways by the point's width, its colour and width
// following each point's age. The strip lives on a mesh object of its own
// under meshParent, so the ribbon moves with that parent.
struct ProceduralMeshBuilder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ProceduralMeshBuilder";
    static constexpr const char* kMeshObjectName = "Ribbon Mesh";

    // One recorded point of the ribbon.
    struct Point : covane::Object
    {
        static constexpr const char* kScriptTypeName = "ProceduralMeshBuilder/Point";

        // Engine time the point was added or last moved.
        float time;
        KemraEngine::Vector3 position;
        // No strip between this point and the next one.
        bool lineBreak;
    };

    KemraEngine::Ref<KemraEngine::Transform> meshParent;
    KemraEngine::Ref<KemraEngine::Camera> renderCamera;
    bool emitting;
    float emitTime;
    KemraEngine::Ref<KemraEngine::Material> material;
    float lifeTime;
    // KemraEngine.Color[] and System.Single[]: ramps over a point's life.
    covane::Array* colours;
    covane::Array* widths;
    float uvMidpoint;
    int32_t rebuildPixelThreshold;
    float maxRebuildInterval;
    float minPointDistance;
    float maxPointDistance;
    float maxBendAngle;
    bool autoDestruct;
    // List`1<ProceduralMeshBuilder/Point>, oldest first.
    covane::ListObject* points;
    KemraEngine::Ref<KemraEngine::GameObject> meshObject;
    KemraEngine::Vector3 lastAddedPosition;
    KemraEngine::Vector3 lastOldestScreenPoint;
    KemraEngine::Vector3 lastNewestScreenPoint;
    float lastRebuildTime;
    bool wasEmitting;
    // The mesh the filter made for the strip: nothing else owns it, so the
    // builder destroys it when it goes (or when a remade filter makes another).
    KemraEngine::Ref<KemraEngine::Mesh> builtMesh;
    // The last rebuild's four buffers, used again while the point count
    // stays: the mesh copies them, and making four arrays a frame only fed
    // the collector.
    covane::Array* vertexBuffer;
    covane::Array* colourBuffer;
    covane::Array* uvBuffer;
    covane::Array* triangleBuffer;

    void Construct();
    void Start();
    // Makes the mesh object when there is none (or it was destroyed), then
    // puts it under meshParent at its origin with the material and layer.
    void AttachMeshObject();
    void Update();
    void OnDestroy();

    int32_t PointCount() { return points != nullptr ? points->_size : 0; }
    Point* PointAt(int32_t index);

    // A ramp sampled at a point's age 0..1 with every index kept in range;
    // an empty or missing ramp answers `none`.
    static KemraEngine::Color SampleColours(covane::Array* ramp, float age);
    static float SampleWidths(covane::Array* ramp, float age);
    // The texture's u of a point's age.
    float TextureU(float age);

private:
    KemraEngine::Vector3 EmitterPoint();
    // False once emission has ended.
    void CountDownEmission();
    void Record(KemraEngine::Vector3 emitter);
    void AddPoint(KemraEngine::Vector3 emitter);
    bool RebuildDue();
    void Rebuild();
    void RemoveExpired(float now);
};
