/*
 * Backs the script mesh class with calls on the engine's Mesh. Apart from creation, each function
 * first resolves the script object to its Mesh. The setters and the bounds recalculation go
 * through ReadableMesh, which logs and returns null for an unreadable mesh, so the caller skips
 * its work. Array data reaches Mesh as an element pointer and a count, both taken from the same
 * script array.
 */
#include "artifacts/generated/common/runtime/KemraEngineMeshBindings.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace
{
// The mesh of a member that changes it, or null (logged) when it is not readable.
Mesh* ReadableMesh(ScriptingObjectPtr self, const char* refusal)
{
    Mesh* mesh = ScriptingObjectToNative<Mesh>(self);
    if (mesh->IsReadable())
        return mesh;
    // `refusal` is a format string with one %s, filled with the mesh's name; the instance ID ties
    // the log entry to that mesh.
    LogString(FormatString(refusal, mesh->GetName()).c_str(), 0, __FILE__, __LINE__, kLogModeError,
        mesh->GetInstanceID());
    return nullptr;
}

// The cast is unchecked, so T must match the layout of the script array's elements, such as
// Vector3f for Vector3[]. Null stays null instead of becoming an address computed from it.
template<class T>
const T* Elements(ScriptingArrayPtr array)
{
    return array != nullptr ? reinterpret_cast<const T*>(covane::ArrayElements(array)) : nullptr;
}

uint32_t Length(ScriptingArrayPtr array)
{
    return uint32_t(covane::ArrayLength(array));
}
} // namespace

void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr self)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    // Reset and binding come before the awake call, so AwakeFromLoad runs on a mesh that is
    // initialised and already has its script object.
    mesh->Reset();
    BindScriptObjectToNative(self, mesh);
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout)
{
    ScriptingObjectToNative<Mesh>(self)->Clear(keepVertexLayout);
}

int32_t Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self)
{
    return int32_t(ScriptingObjectToNative<Mesh>(self)->GetVertexCount());
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh->RecalculateBounds();
}

void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access vertices on mesh '%s'"))
        mesh->SetVertices(Elements<Vector3f>(values), Length(values));
}

void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access normals on mesh '%s'"))
        mesh->SetNormals(Elements<Vector3f>(values), Length(values));
}

void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access tangents on mesh '%s'"))
        mesh->SetTangents(Elements<Vector4f>(values), Length(values));
}

void Mesh_Set_Custom_PropUv(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access uv on mesh '%s'"))
        mesh->SetUV2D(0, Elements<Vector2f>(values), Length(values));
}

void Mesh_Set_Custom_PropUv2(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    // Writes texture-coordinate set 1, where uv writes set 0. Both share one refusal text, so the
    // log does not tell which setter was refused.
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access uv on mesh '%s'"))
        mesh->SetUV2D(1, Elements<Vector2f>(values), Length(values));
}

void Mesh_Set_Custom_PropColors(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (Mesh* mesh = ReadableMesh(self, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(Elements<ColorRGBAf>(values), Length(values));
}

void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices)
{
    Mesh* mesh = ReadableMesh(self, "Not allowed to access triangles on mesh '%s'");
    if (mesh == nullptr)
        return;
    // Shrinks or grows the mesh to one sub-mesh before filling index 0; a mesh that had three ends
    // up with one.
    mesh->SetSubMeshCount(1, true);
    // The count is of indices, not triangles: two triangles arrive as 6.
    mesh->SetTriangles(Elements<int32_t>(indices), Length(indices), 0, kSubMeshTriangles);
}
