// The Tesslar grammar: LALR(1) without error recovery, so the first syntax
// error ends the parse. State statements change the state on top of the parse
// stack; each Category, SubShader, Pass, Fog, Material and Stencil block works
// on a pushed copy, so settings are inherited inward and undone outward.

%require "3.8"
%define api.pure full
%define api.prefix {tesslar_yy}
%define api.location.type {Tesslar::ParserSpan}
%locations
%parse-param {Tesslar::ShaderParseState* parse}
%lex-param {Tesslar::ShaderParseState* parse}

%code requires {
#include "Runtime/Shaders/ShaderParseState.h"

// The values are plain pointers and numbers, which lets the parse stack grow
// by copying (up to its 10000 entries).
#define TESSLAR_YYSTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_TRIVIAL 1
#define TESSLAR_YYLTYPE_IS_TRIVIAL 1
#define YYLTYPE_IS_TRIVIAL 1

// A symbol's location is the byte range of its text; an empty symbol sits
// at the end of the one before it.
#define YYLLOC_DEFAULT(Current, Rhs, N) \
    do \
    { \
        if (N) \
        { \
            (Current).begin = YYRHSLOC(Rhs, 1).begin; \
            (Current).end = YYRHSLOC(Rhs, N).end; \
        } \
        else \
            (Current).begin = (Current).end = YYRHSLOC(Rhs, 0).end; \
    } while (0)
#define YYLOCATION_PRINT(File, Loc) ((void)0)
}

%code provides {
int TesslarLex(TESSLAR_YYSTYPE* value, Tesslar::ParserSpan* location, void* scanner);
}

%code {
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"

// The parse stack is charged to the Shader label like every other record.
#define YYMALLOC(size) KEMRA_MALLOC(kMemShader, size)
#define YYFREE(ptr) KEMRA_FREE(kMemShader, ptr)

namespace
{
using namespace Tesslar;

int tesslar_yylex(TESSLAR_YYSTYPE* value, ParserSpan* location, ShaderParseState* parse)
{
    return TesslarLex(value, location, parse->scanner);
}

void tesslar_yyerror(ParserSpan*, ShaderParseState* parse, const char* message)
{
    ReportParseError(*parse, message);
}

template<class T, class... Args>
T* New(Args&&... args)
{
    return KEMRA_NEW(T, kMemShader)(std::forward<Args>(args)...);
}

template<class T>
void Delete(T* object)
{
    KEMRA_DELETE(object, kMemShader);
}

void DeletePassList(ParserPassList* passes)
{
    if (passes == nullptr)
        return;
    for (ParserBasePass* pass : *passes)
        Delete(pass);
    Delete(passes);
}

// Copies a value out of its heap record and frees the record.
template<class T>
T Take(T* record)
{
    T value = *record;
    Delete(record);
    return value;
}

void Free(ShaderParseState* parse, char* text)
{
    FreeTempString(*parse, text);
}

// Property names outlive the token text, so they are interned at once.
int32_t PropertyID(const char* text)
{
    return InternParserPropertyName(text);
}

FloatValue* NewConstant(float value)
{
    return New<FloatValue>(FloatValue::Constant(value));
}

FloatValue* NewPropertyValue(ShaderParseState* parse, char* text)
{
    FloatValue* value = New<FloatValue>(FloatValue::Property(PropertyID(text)));
    Free(parse, text);
    return value;
}

ParserStencilFace& StencilFace(ParserState* state, int face)
{
    return state->stencil[face];
}

int ProgramStageFromText(const char* text)
{
    static const char* const kStages[] = {"vp", "fp", "gp", "hp", "dp"};
    for (int i = 0; i < 5; ++i)
    {
        if (StrCmp(text, kStages[i]) == 0)
            return kProgramStageVertex + i;
    }
    return -1;
}

void SetProgram(ShaderParseState* parse, char* typeText, ParserProgram* program)
{
    const int stage = ProgramStageFromText(typeText);
    if (stage < 0)
    {
        ReportParseMessage(*parse, "Shader program had errors", false);
        Delete(program);
    }
    else
    {
        if (parse->pendingPrograms[stage] != nullptr)
        {
            ReportParseMessage(*parse, FormatString("Shader program of type '%s' already exists", typeText).c_str(), false);
            Delete(parse->pendingPrograms[stage]);
        }
        parse->pendingPrograms[stage] = program;
    }
    Free(parse, typeText);
}

void AddValue(ShaderParseState* parse, ParserSubProgram* subProgram, int dataType, float index, char* name, int columns)
{
    if (subProgram != nullptr)
        subProgram->AddValueParam(dataType, (int)index, columns, name);
    Free(parse, name);
}

void AddMatrix(ShaderParseState* parse, ParserSubProgram* subProgram, int dataType, float index, char* name, int rows)
{
    if (subProgram != nullptr)
        subProgram->AddMatrixParam(dataType, (int)index, name, rows);
    Free(parse, name);
}

void AddTexture(ShaderParseState* parse, ParserSubProgram* subProgram, int unit, char* name, int dimension, int sampler)
{
    if (subProgram != nullptr)
        subProgram->AddTextureParam(unit, name, dimension, sampler);
    Free(parse, name);
}

TextureCombiner Combiner(int scale, int first, int operation, int second)
{
    return ((TextureCombiner)scale << 24) | ((TextureCombiner)(first & 0xFF) << 16) |
        ((TextureCombiner)(operation & 0xFF) << 8) | (TextureCombiner)(second & 0xFF);
}

void Warn(ShaderParseState* parse, const char* message)
{
    ReportParseMessage(*parse, message, true);
}

void WarnTextureMatrix(ShaderParseState* parse, char* text)
{
    Warn(parse, FormatString("Fixed function texture matrix '%s' used; they don't do anything now", text).c_str());
    Free(parse, text);
}

void AddTag(ShaderParseState* parse, ShaderTagMap* tags, char* key, char* value)
{
    (*tags)[GetShaderTagID(key)] = GetShaderTagID(value);
    Free(parse, key);
    Free(parse, value);
}

void AddBinding(ShaderParseState* parse, ChannelBindings* bindings, char* source, int target)
{
    bindings->Bind(GetShaderChannelFromName(source), target, true, parse->errors);
    Free(parse, source);
}

void ReportSubProgramSource(ShaderParseState* parse, const char* platform, size_t bodyBegin, size_t bodyEnd,
    const ParserSubProgram& subProgram)
{
    if (parse->subProgramCallback == nullptr)
        return;
    const SubProgramSource source{platform, parse->textOffset + bodyBegin, parse->textOffset + bodyEnd, subProgram,
        parse->subProgramKeywords};
    parse->subProgramCallback(parse->subProgramContext, source);
}

EngineString UpperText(ShaderParseState* parse, char* text)
{
    EngineString upper = ToUpperASCII(text);
    Free(parse, text);
    return upper;
}
}
}

%union {
    float number;
    int code;
    char* text;
    Tesslar::FloatValue* floatValue;
    Tesslar::VectorValue* vectorValue;
    Tesslar::ParserFloat4* float4;
    Tesslar::ParserState* state;
    Tesslar::ParserSubShader* subShader;
    Tesslar::ParserPassList* passList;
    Tesslar::ParserBasePass* pass;
    Tesslar::ParserGrabPass* grabPass;
    Tesslar::ChannelBindings* bindings;
    Tesslar::ShaderTagMap* tags;
    Tesslar::ParserPropertyList* properties;
    Tesslar::ParserStringList* stringList;
    Tesslar::ParserTextureStageList* stages;
    Tesslar::ParserTextureStage* stage;
    Tesslar::ParserProgram* program;
    Tesslar::ParserSubProgram* subProgram;
    Tesslar::TextureCombiner combiner;
}

%token TOK_SHADER TOK_SUBSHADER TOK_PROPERTIES TOK_CATEGORY TOK_FALLBACK TOK_DEPENDENCY TOK_CUSTOMEDITOR
%token TOK_TAGS TOK_LOD TOK_NAME TOK_PASS TOK_GRABPASS TOK_USEPASS
%token TOK_ZTEST TOK_ALPHATEST TOK_ZWRITE TOK_CULL TOK_OFFSET TOK_ALPHATOMASK TOK_SEPARATESPECULAR TOK_LIGHTING
%token TOK_BLEND TOK_BLENDOP TOK_COLORMASK TOK_STENCIL TOK_FOG TOK_COLORMATERIAL
%token TOK_MATERIAL TOK_AMBIENT TOK_DIFFUSE TOK_SPECULAR TOK_EMISSION TOK_SHININESS TOK_COLOR
%token TOK_BINDCHANNELS TOK_BIND TOK_SETTEXTURE TOK_PROGRAM TOK_SUBPROGRAM TOK_GPUPROGRAMID TOK_GPUPROGRAMINDEX
%token TOK_FLOAT TOK_VECTOR TOK_MATRIX TOK_MATRIXHALF
%token TOK_VECTORINT TOK_SCALARINT TOK_VECTORBOOL TOK_SCALARBOOL TOK_VECTORHALF TOK_SCALARHALF TOK_VECTORSHORT TOK_SCALARSHORT
%token TOK_KEYWORDS TOK_CONSTBUFFER TOK_BINDCB TOK_SETBUFFER TOK_RANGE TOK_ON TOK_OFF
%token <code> TOK_CULLMODE TOK_BLENDFACTOR TOK_BLENDOPVALUE TOK_CMPFUNC TOK_COLORMASKVALUE TOK_TEXDIM
%token TOK_COMBINE TOK_CONSTANTCOLOR TOK_LIGHTMAPMODE TOK_QUAD TOK_DOUBLE TOK_LERP TOK_DOT3 TOK_DOT3RGBA TOK_ONE
%token <code> TOK_SOURCE
%token TOK_TEXGEN
%token <code> TOK_TEXGENMODE
%token TOK_MODE TOK_DENSITY
%token <code> TOK_FOGMODE TOK_COLORMATERIALMODE
%token TOK_REF TOK_READMASK TOK_WRITEMASK TOK_COMP TOK_COMPFRONT TOK_COMPBACK TOK_STENCILPASS TOK_FAIL TOK_ZFAIL
%token TOK_PASSFRONT TOK_FAILFRONT TOK_ZFAILFRONT TOK_PASSBACK TOK_FAILBACK TOK_ZFAILBACK
%token <code> TOK_STENCILOP TOK_CHANNEL
%token <text> TOK_IDENTIFIER TOK_STRING TOK_PROPREF
%token <number> TOK_NUMBER

%type <properties> propertiesBlock propertyList
%type <stringList> attributeList keywordList
%type <subShader> subShader
%type <passList> subShaderContent
%type <pass> pass
%type <grabPass> grabPassBody
%type <bindings> bindList
%type <tags> tagList
%type <state> stateStatements fogBody materialBody stencilBody
%type <stages> textureStages
%type <stage> textureStage textureStageBody
%type <program> subProgramList
%type <subProgram> subProgramBody
%type <combiner> combinerExpr
%type <code> combinerSource combinerScale combinerOp boolValue
%type <floatValue> floatValue blendFactorValue blendOpValue colorMaskValue cmpFuncValue stencilOpValue cullValue onOffValue
%type <vectorValue> vectorValue
%type <float4> float4Literal

%destructor { Free(parse, $$); } <text>
%destructor { Delete($$); } <floatValue> <vectorValue> <float4> <subShader> <pass> <grabPass> <bindings> <tags>
%destructor { Delete($$); } <properties> <stringList> <stages> <stage> <program> <subProgram>
%destructor { DeletePassList($$); } <passList>

%%

shader
    : TOK_SHADER TOK_STRING
        {
            parse->shader->name = $2;
            SetParseShaderName($2);
            // Cleared so that a later syntax error does not free it again.
            Free(parse, $2);
            $2 = nullptr;
        }
      '{' propertiesBlock
        {
            if ($5 != nullptr)
            {
                parse->shader->properties.swap(*$5);
                Delete($5);
                $5 = nullptr;
            }
        }
      shaderBody '}'
    ;

propertiesBlock
    : %empty { $$ = nullptr; }
    | TOK_PROPERTIES '{' propertyList '}' { $$ = $3; }
    ;

propertyList
    : %empty { $$ = New<ParserPropertyList>(); }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_COLOR ')' '=' float4Literal
        {
            AddColorProperty(*$1, $3, $5, *$2, $10->v);
            Delete($2); Free(parse, $3); Free(parse, $5); Delete($10);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_FLOAT ')' '=' float4Literal
        {
            AddVectorProperty(*$1, $3, $5, *$2, $10->v);
            Delete($2); Free(parse, $3); Free(parse, $5); Delete($10);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_VECTOR ')' '=' float4Literal
        {
            AddVectorProperty(*$1, $3, $5, *$2, $10->v);
            Delete($2); Free(parse, $3); Free(parse, $5); Delete($10);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_FLOAT ')' '=' TOK_NUMBER
        {
            AddFloatProperty(*$1, $3, $5, *$2, $10);
            Delete($2); Free(parse, $3); Free(parse, $5);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_RANGE '(' TOK_NUMBER ',' TOK_NUMBER ')' ')' '=' TOK_NUMBER
        {
            AddRangeProperty(*$1, $3, $5, *$2, $15, $9, $11);
            Delete($2); Free(parse, $3); Free(parse, $5);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_TEXDIM ')' '=' TOK_STRING
        {
            AddTextureProperty(*$1, $3, $5, *$2, $10, $7);
            Delete($2); Free(parse, $3); Free(parse, $5); Free(parse, $10);
            $$ = $1;
        }
    | propertyList attributeList TOK_IDENTIFIER '(' TOK_STRING ',' TOK_TEXDIM ')' '=' TOK_STRING '{' textureOptions '}'
        {
            AddTextureProperty(*$1, $3, $5, *$2, $10, $7);
            Delete($2); Free(parse, $3); Free(parse, $5); Free(parse, $10);
            $$ = $1;
        }
    ;

attributeList
    : %empty { $$ = New<ParserStringList>(); }
    | attributeList TOK_PROPREF { $1->emplace_back($2); Free(parse, $2); $$ = $1; }
    ;

shaderBody
    : %empty
    | shaderBody category
    | shaderBody fallbackOrDependency
    | shaderBody customEditor
    | shaderBody subShader { parse->shader->subShaders.push_back($2); }
    ;

category
    : TOK_CATEGORY '{' { PushParserState(*parse); } stateStatements shaderBody '}' { PopParserState(*parse); }
    ;

subShader
    : TOK_SUBSHADER '{' { PushParserState(*parse); } subShaderContent '}'
        {
            $$ = New<ParserSubShader>();
            $$->passes.swap(*$4);
            Delete($4);
            $$->tags = parse->Top().tags;
            $$->lod = parse->Top().lod;
            PopParserState(*parse);
        }
    ;

fallbackOrDependency
    : TOK_FALLBACK TOK_STRING { parse->shader->fallback = $2; Free(parse, $2); }
    | TOK_FALLBACK TOK_STRING ',' TOK_NUMBER { parse->shader->fallback = $2; Free(parse, $2); }
    | TOK_FALLBACK TOK_OFF { parse->shader->fallbackOff = true; }
    | TOK_DEPENDENCY TOK_STRING '=' TOK_STRING
        {
            parse->shader->dependencies.emplace_back(EngineString($2), EngineString($4));
            Free(parse, $2);
            Free(parse, $4);
        }
    ;

customEditor
    : TOK_CUSTOMEDITOR TOK_STRING { parse->shader->customEditor = $2; Free(parse, $2); }
    ;

subShaderContent
    : stateStatements pass { $$ = New<ParserPassList>(); $$->push_back($2); }
    | subShaderContent stateStatements pass { $1->push_back($3); $$ = $1; }
    ;

pass
    : TOK_PASS '{'
        {
            PushParserState(*parse);
            ClearPendingPrograms(*parse);
        }
      stateStatements textureStages '}'
        {
            ParserPass* normalPass = New<ParserPass>(parse->Top());
            for (int stage = 0; stage < kProgramStageCount; ++stage)
            {
                normalPass->programs[stage] = parse->pendingPrograms[stage];
                parse->pendingPrograms[stage] = nullptr;
            }
            normalPass->textureStages.swap(*$5);
            Delete($5);
            PopParserState(*parse);
            $$ = normalPass;
        }
    | TOK_GRABPASS '{' grabPassBody '}' { $$ = $3; }
    | TOK_USEPASS TOK_STRING { $$ = New<ParserUsePass>($2); Free(parse, $2); }
    ;

grabPassBody
    : %empty { $$ = New<ParserGrabPass>(); }
    | grabPassBody TOK_TAGS '{' tagList '}' { $1->MergeTags(*$4); Delete($4); $$ = $1; }
    | grabPassBody TOK_NAME TOK_STRING { $1->name = UpperText(parse, $3); $$ = $1; }
    | grabPassBody TOK_STRING { $1->textureName = $2; Free(parse, $2); $$ = $1; }
    ;

bindList
    : TOK_BIND TOK_STRING ',' TOK_CHANNEL { $$ = New<ChannelBindings>(); AddBinding(parse, $$, $2, $4); }
    | bindList TOK_BIND TOK_STRING ',' TOK_CHANNEL { AddBinding(parse, $1, $3, $5); $$ = $1; }
    ;

tagList
    : %empty { $$ = New<ShaderTagMap>(); }
    | tagList TOK_IDENTIFIER '=' TOK_IDENTIFIER { AddTag(parse, $1, $2, $4); $$ = $1; }
    | tagList TOK_STRING '=' TOK_STRING { AddTag(parse, $1, $2, $4); $$ = $1; }
    ;

stateStatements
    : %empty { $$ = &parse->Top(); }
    | stateStatements TOK_LOD TOK_NUMBER { $1->lod = (int)$3; $$ = $1; }
    | stateStatements TOK_NAME TOK_STRING { $1->name = UpperText(parse, $3); $$ = $1; }
    | stateStatements TOK_TAGS '{' tagList '}' { $1->MergeTags(*$4); Delete($4); $$ = $1; }
    | stateStatements TOK_BINDCHANNELS '{' bindList '}' { $1->channelBindings.Merge(*$4); Delete($4); $$ = $1; }
    | stateStatements TOK_MATERIAL '{' materialBody '}'
        {
            $1->diffuse = $4->diffuse;
            $1->ambient = $4->ambient;
            $1->specular = $4->specular;
            $1->emission = $4->emission;
            $1->shininess = $4->shininess;
            PopParserState(*parse);
            $$ = $1;
        }
    | stateStatements TOK_FOG '{' fogBody '}'
        {
            $1->fogColor = $4->fogColor;
            $1->fogMode = $4->fogMode;
            $1->fogDensity = $4->fogDensity;
            $1->fogStart = $4->fogStart;
            $1->fogEnd = $4->fogEnd;
            PopParserState(*parse);
            $$ = $1;
        }
    | stateStatements TOK_STENCIL '{' stencilBody '}'
        {
            for (int face = 0; face < kStencilFaceCount; ++face)
                $1->stencil[face] = $4->stencil[face];
            $1->stencilReadMask = $4->stencilReadMask;
            $1->stencilWriteMask = $4->stencilWriteMask;
            $1->stencilRef = $4->stencilRef;
            PopParserState(*parse);
            $$ = $1;
        }
    | stateStatements TOK_COLOR vectorValue { $1->color = Take($3); $$ = $1; }
    | stateStatements TOK_LIGHTING boolValue { $1->lighting = $3 != 0; $$ = $1; }
    | stateStatements TOK_ALPHATOMASK onOffValue { $1->alphaToMask = Take($3); $$ = $1; }
    | stateStatements TOK_ZTEST cmpFuncValue { $1->zTest = Take($3); $$ = $1; }
    | stateStatements TOK_ZTEST TOK_ON { $1->zTest = FloatValue::Constant(kParserCompareLEqual); $$ = $1; }
    | stateStatements TOK_ZTEST TOK_OFF { $1->zTest = FloatValue::Constant(kParserCompareDisabled); $$ = $1; }
    | stateStatements TOK_ZWRITE onOffValue { $1->zWrite = Take($3); $$ = $1; }
    | stateStatements TOK_COLORMATERIAL TOK_COLORMATERIALMODE { $1->colorMaterial = $3; $$ = $1; }
    | stateStatements TOK_COLORMASK colorMaskValue { $1->colorMask = Take($3); $$ = $1; }
    | stateStatements TOK_ALPHATEST cmpFuncValue floatValue
        {
            const FloatValue function = Take($3);
            $1->alphaTestFunc = function.IsProperty() ? 0 : (int)function.value;
            $1->alphaTestRef = Take($4);
            $$ = $1;
        }
    | stateStatements TOK_ALPHATEST TOK_ON floatValue
        {
            $1->alphaTestFunc = kParserCompareLEqual;
            $1->alphaTestRef = Take($4);
            $$ = $1;
        }
    | stateStatements TOK_ALPHATEST TOK_OFF { $1->alphaTestFunc = kParserCompareDisabled; $$ = $1; }
    | stateStatements TOK_CULL cullValue { $1->cull = Take($3); $$ = $1; }
    | stateStatements TOK_CULL TOK_OFF { $1->cull = FloatValue::Constant(0.0f); $$ = $1; }
    | stateStatements TOK_BLEND blendFactorValue blendFactorValue ',' blendFactorValue blendFactorValue
        {
            $1->blendSrc = Take($3);
            $1->blendDst = Take($4);
            $1->blendSrcAlpha = Take($6);
            $1->blendDstAlpha = Take($7);
            $$ = $1;
        }
    | stateStatements TOK_BLEND blendFactorValue blendFactorValue
        {
            $1->blendSrc = $1->blendSrcAlpha = Take($3);
            $1->blendDst = $1->blendDstAlpha = Take($4);
            $$ = $1;
        }
    | stateStatements TOK_BLEND TOK_OFF
        {
            $1->blendSrc = $1->blendSrcAlpha = FloatValue::Constant(1.0f);
            $1->blendDst = $1->blendDstAlpha = FloatValue::Constant(0.0f);
            $$ = $1;
        }
    | stateStatements TOK_BLENDOP blendOpValue ',' blendOpValue { $1->blendOp = Take($3); $1->blendOpAlpha = Take($5); $$ = $1; }
    | stateStatements TOK_BLENDOP blendOpValue { $1->blendOp = $1->blendOpAlpha = Take($3); $$ = $1; }
    | stateStatements TOK_SEPARATESPECULAR boolValue { $1->separateSpecular = $3 != 0; $$ = $1; }
    | stateStatements TOK_OFFSET floatValue ',' floatValue { $1->offsetFactor = Take($3); $1->offsetUnits = Take($5); $$ = $1; }
    | stateStatements TOK_GPUPROGRAMID TOK_NUMBER { $1->gpuProgramID = (int)$3; $$ = $1; }
    | stateStatements TOK_PROGRAM TOK_STRING '{' { parse->programTypeText = $3; } subProgramList '}'
        {
            parse->programTypeText.clear();
            SetProgram(parse, $3, $6);
            $$ = $1;
        }
    ;

fogBody
    : %empty { PushParserState(*parse); $$ = &parse->Top(); }
    | fogBody TOK_COLOR vectorValue { $1->fogColor = Take($3); $$ = $1; }
    | fogBody TOK_MODE TOK_FOGMODE { $1->fogMode = $3; $$ = $1; }
    | fogBody TOK_DENSITY floatValue { $1->fogDensity = Take($3); $$ = $1; }
    | fogBody TOK_RANGE floatValue ',' floatValue { $1->fogStart = Take($3); $1->fogEnd = Take($5); $$ = $1; }
    ;

materialBody
    : %empty { PushParserState(*parse); $$ = &parse->Top(); }
    | materialBody TOK_AMBIENT vectorValue { $1->ambient = Take($3); $$ = $1; }
    | materialBody TOK_DIFFUSE vectorValue { $1->diffuse = Take($3); $$ = $1; }
    | materialBody TOK_SPECULAR vectorValue { $1->specular = Take($3); $$ = $1; }
    | materialBody TOK_EMISSION vectorValue { $1->emission = Take($3); $$ = $1; }
    | materialBody TOK_SHININESS floatValue { $1->shininess = Take($3); $$ = $1; }
    ;

stencilBody
    : %empty { PushParserState(*parse); $$ = &parse->Top(); }
    | stencilBody TOK_REF floatValue { $1->stencilRef = Take($3); $$ = $1; }
    | stencilBody TOK_READMASK floatValue { $1->stencilReadMask = Take($3); $$ = $1; }
    | stencilBody TOK_WRITEMASK floatValue { $1->stencilWriteMask = Take($3); $$ = $1; }
    | stencilBody TOK_COMP cmpFuncValue { StencilFace($1, kStencilFaceBoth).compareFunc = Take($3); $$ = $1; }
    | stencilBody TOK_COMPFRONT cmpFuncValue { StencilFace($1, kStencilFaceFront).compareFunc = Take($3); $$ = $1; }
    | stencilBody TOK_COMPBACK cmpFuncValue { StencilFace($1, kStencilFaceBack).compareFunc = Take($3); $$ = $1; }
    | stencilBody TOK_STENCILPASS stencilOpValue { StencilFace($1, kStencilFaceBoth).passOp = Take($3); $$ = $1; }
    | stencilBody TOK_FAIL stencilOpValue { StencilFace($1, kStencilFaceBoth).failOp = Take($3); $$ = $1; }
    | stencilBody TOK_ZFAIL stencilOpValue { StencilFace($1, kStencilFaceBoth).zFailOp = Take($3); $$ = $1; }
    | stencilBody TOK_PASSFRONT stencilOpValue { StencilFace($1, kStencilFaceFront).passOp = Take($3); $$ = $1; }
    | stencilBody TOK_FAILFRONT stencilOpValue { StencilFace($1, kStencilFaceFront).failOp = Take($3); $$ = $1; }
    | stencilBody TOK_ZFAILFRONT stencilOpValue { StencilFace($1, kStencilFaceFront).zFailOp = Take($3); $$ = $1; }
    | stencilBody TOK_PASSBACK stencilOpValue { StencilFace($1, kStencilFaceBack).passOp = Take($3); $$ = $1; }
    | stencilBody TOK_FAILBACK stencilOpValue { StencilFace($1, kStencilFaceBack).failOp = Take($3); $$ = $1; }
    | stencilBody TOK_ZFAILBACK stencilOpValue { StencilFace($1, kStencilFaceBack).zFailOp = Take($3); $$ = $1; }
    ;

textureStages
    : %empty { $$ = New<ParserTextureStageList>(); }
    | textureStages textureStage { $1->push_back(*$2); Delete($2); $$ = $1; }
    ;

textureStage
    : TOK_SETTEXTURE TOK_PROPREF
        {
            $$ = New<ParserTextureStage>();
            $$->textureProperty = PropertyID($2);
            Free(parse, $2);
        }
    | TOK_SETTEXTURE TOK_PROPREF '{' textureStageBody '}'
        {
            $$ = $4;
            $$->textureProperty = PropertyID($2);
            Free(parse, $2);
        }
    ;

textureStageBody
    : %empty { $$ = New<ParserTextureStage>(); }
    | textureStageBody TOK_CONSTANTCOLOR vectorValue { $1->constantColor = Take($3); $1->hasConstantColor = true; $$ = $1; }
    | textureStageBody TOK_COMBINE combinerExpr { $1->colorCombiner = $1->alphaCombiner = $3; $$ = $1; }
    | textureStageBody TOK_COMBINE combinerExpr ',' combinerExpr
        {
            $1->colorCombiner = $3;
            $1->alphaCombiner = $5 | kCombinerAlphaSourceBits;
            $$ = $1;
        }
    | textureStageBody TOK_MATRIX TOK_PROPREF
        {
            if (StrCmp($3, "kemra_LightmapMatrix") == 0)
            {
                $1->usesLightmapMatrix = true;
                Free(parse, $3);
            }
            else
                WarnTextureMatrix(parse, $3);
            $$ = $1;
        }
    ;

textureOptions
    : %empty
    | textureOptions TOK_TEXDIM
    | textureOptions TOK_LIGHTMAPMODE
    | textureOptions TOK_TEXGEN TOK_TEXGENMODE { Warn(parse, "Fixed function TexGen used; it doesn't do anything now"); }
    | textureOptions TOK_MATRIX TOK_PROPREF { WarnTextureMatrix(parse, $3); }
    ;

combinerExpr
    : combinerSource combinerScale { $$ = Combiner($2, $1, 0, 0); }
    | combinerSource combinerOp combinerSource combinerScale { $$ = Combiner($4, $1, $2, $3); }
    | combinerSource '*' combinerSource combinerScale { $$ = Combiner($4, $1, 1, $3); }
    | combinerSource '*' combinerSource '+' combinerSource combinerScale { $$ = Combiner($6, $1, 0xA0 + $3, $5); }
    | combinerSource '*' combinerSource '+' '-' combinerSource combinerScale
        {
            Warn(parse, "Support for SetTexture combiner *+- has been removed");
            $$ = Combiner($7, $1, 0xA0 + $3, $6);
        }
    | combinerSource '*' combinerSource '-' combinerSource combinerScale
        {
            Warn(parse, "Support for SetTexture combiner *- has been removed");
            $$ = Combiner($6, $1, 0xA0 + $3, $5);
        }
    ;

combinerSource
    : TOK_ONE '-' TOK_SOURCE { $$ = $3 + 8; }
    | TOK_SOURCE { $$ = $1; }
    ;

combinerScale
    : %empty { $$ = 1; }
    | TOK_DOUBLE { $$ = 2; }
    | TOK_QUAD { $$ = 4; }
    ;

combinerOp
    : '+' { $$ = 2; }
    | '-' { $$ = 4; }
    | '+' '-' { Warn(parse, "Support for SetTexture combiner +- has been removed"); $$ = 2; }
    | TOK_DOT3 { Warn(parse, "Support for SetTexture combiner dot3 has been removed"); $$ = 2; }
    | TOK_DOT3RGBA { Warn(parse, "Support for SetTexture combiner dot3rgba has been removed"); $$ = 2; }
    | TOK_LERP '(' TOK_SOURCE ')' { $$ = 0x80 + $3; }
    ;

subProgramList
    : %empty { $$ = New<ParserProgram>(); }
    | subProgramList TOK_SUBPROGRAM TOK_STRING '{'
        {
            parse->skipSubProgram = ShouldSkipSubProgram(parse->rendererKind, $3);
            parse->subProgramPlatform = $3;
            Free(parse, $3);
            $3 = nullptr;
        }
      subProgramBody '}'
        {
            if ($6 != nullptr)
            {
                // Code written in the text runs as its platform says; a packed
                // body's type comes from its blob entry instead.
                $6->programType = ProgramTypeForPlatform(parse->subProgramPlatform.c_str(), parse->programTypeText.c_str());
                ReportSubProgramSource(parse, parse->subProgramPlatform.c_str(), @4.end, @7.begin, *$6);
                $1->Add($6);
            }
            parse->skipSubProgram = false;
            $$ = $1;
        }
    | subProgramList TOK_SUBPROGRAM '{' subProgramBody '}'
        {
            if ($4 != nullptr)
            {
                ReportSubProgramSource(parse, nullptr, @3.end, @5.begin, *$4);
                $1->Add($4);
            }
            parse->skipSubProgram = false;
            $$ = $1;
        }
    ;

subProgramBody
    : %empty
        {
            $$ = parse->skipSubProgram ? nullptr : New<ParserSubProgram>();
            parse->subProgramKeywords.clear();
        }
    | subProgramBody TOK_STRING
        {
            if ($1 != nullptr)
                $1->code.assign((const uint8_t*)$2, (const uint8_t*)$2 + strlen($2));
            Free(parse, $2);
            $$ = $1;
        }
    | subProgramBody TOK_GPUPROGRAMINDEX TOK_NUMBER
        {
            if ($1 != nullptr)
                $1->gpuProgramIndex = (int)$3;
            $$ = $1;
        }
    | subProgramBody TOK_BIND TOK_STRING TOK_CHANNEL
        {
            if ($1 != nullptr)
                $1->channelBindings.Bind(GetShaderChannelFromName($3), $4, false, parse->errors);
            Free(parse, $3);
            $$ = $1;
        }
    | subProgramBody TOK_FLOAT TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataFloat, $3, $4, 1); $$ = $1; }
    | subProgramBody TOK_VECTOR TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataFloat, $3, $4, 4); $$ = $1; }
    | subProgramBody TOK_VECTOR TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddValue(parse, $1, kParserDataFloat, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_SCALARINT TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataInt, $3, $4, 1); $$ = $1; }
    | subProgramBody TOK_VECTORINT TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddValue(parse, $1, kParserDataInt, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_SCALARBOOL TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataBool, $3, $4, 1); $$ = $1; }
    | subProgramBody TOK_VECTORBOOL TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddValue(parse, $1, kParserDataBool, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_SCALARHALF TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataHalf, $3, $4, 1); $$ = $1; }
    | subProgramBody TOK_VECTORHALF TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddValue(parse, $1, kParserDataHalf, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_SCALARSHORT TOK_NUMBER TOK_PROPREF { AddValue(parse, $1, kParserDataShort, $3, $4, 1); $$ = $1; }
    | subProgramBody TOK_VECTORSHORT TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddValue(parse, $1, kParserDataShort, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_MATRIX TOK_NUMBER TOK_PROPREF { AddMatrix(parse, $1, kParserDataFloat, $3, $4, 4); $$ = $1; }
    | subProgramBody TOK_MATRIX TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddMatrix(parse, $1, kParserDataFloat, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_MATRIXHALF TOK_NUMBER TOK_PROPREF { AddMatrix(parse, $1, kParserDataHalf, $3, $4, 4); $$ = $1; }
    | subProgramBody TOK_MATRIXHALF TOK_NUMBER TOK_PROPREF TOK_NUMBER { AddMatrix(parse, $1, kParserDataHalf, $3, $4, (int)$5); $$ = $1; }
    | subProgramBody TOK_SETTEXTURE TOK_NUMBER TOK_PROPREF TOK_TEXDIM TOK_NUMBER
        {
            AddTexture(parse, $1, (int)$3, $4, $5, (int)$6);
            $$ = $1;
        }
    | subProgramBody TOK_SETTEXTURE TOK_NUMBER TOK_PROPREF TOK_TEXDIM
        {
            AddTexture(parse, $1, (int)$3, $4, $5, (int)$3);
            $$ = $1;
        }
    | subProgramBody TOK_SETTEXTURE TOK_PROPREF TOK_TEXDIM
        {
            const int unit = $1 != nullptr ? (int)$1->textureParams.size() : 0;
            AddTexture(parse, $1, unit, $3, $4, unit);
            $$ = $1;
        }
    | subProgramBody TOK_KEYWORDS '{' keywordList '}'
        {
            if ($1 != nullptr)
            {
                $1->SetKeywords(*$4);
                parse->subProgramKeywords = *$4;
            }
            Delete($4);
            $$ = $1;
        }
    | subProgramBody TOK_CONSTBUFFER TOK_STRING TOK_NUMBER
        {
            if ($1 != nullptr)
                $1->AddConstantBuffer($3, (int)$4);
            Free(parse, $3);
            $$ = $1;
        }
    | subProgramBody TOK_BINDCB TOK_STRING TOK_NUMBER
        {
            if ($1 != nullptr)
                $1->AddConstantBufferBinding($3, (int)$4);
            Free(parse, $3);
            $$ = $1;
        }
    | subProgramBody TOK_SETBUFFER TOK_NUMBER TOK_PROPREF
        {
            if ($1 != nullptr)
                $1->AddBufferParam($4, (int)$3);
            Free(parse, $4);
            $$ = $1;
        }
    ;

keywordList
    : %empty { $$ = New<ParserStringList>(); }
    | keywordList TOK_STRING { $1->emplace_back($2); Free(parse, $2); $$ = $1; }
    ;

floatValue
    : TOK_NUMBER { $$ = NewConstant($1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

blendFactorValue
    : TOK_BLENDFACTOR { $$ = NewConstant((float)$1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

blendOpValue
    : TOK_BLENDOPVALUE { $$ = NewConstant((float)$1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

colorMaskValue
    : TOK_COLORMASKVALUE { $$ = NewConstant((float)$1); }
    | TOK_OFF { $$ = NewConstant(0.0f); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

cmpFuncValue
    : TOK_CMPFUNC { $$ = NewConstant((float)$1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

stencilOpValue
    : TOK_STENCILOP { $$ = NewConstant((float)$1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

cullValue
    : TOK_CULLMODE { $$ = NewConstant((float)$1); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

onOffValue
    : TOK_ON { $$ = NewConstant(1.0f); }
    | TOK_OFF { $$ = NewConstant(0.0f); }
    | TOK_PROPREF { $$ = NewPropertyValue(parse, $1); }
    ;

boolValue
    : TOK_ON { $$ = 1; }
    | TOK_OFF { $$ = 0; }
    ;

vectorValue
    : '(' floatValue ',' floatValue ',' floatValue ',' floatValue ')'
        {
            $$ = New<VectorValue>();
            $$->x = Take($2);
            $$->y = Take($4);
            $$->z = Take($6);
            $$->w = Take($8);
        }
    | '(' floatValue ',' floatValue ',' floatValue ')'
        {
            $$ = New<VectorValue>();
            $$->x = Take($2);
            $$->y = Take($4);
            $$->z = Take($6);
            $$->w = FloatValue::Constant(1.0f);
        }
    | TOK_PROPREF
        {
            $$ = New<VectorValue>(VectorValue::Property(PropertyID($1)));
            Free(parse, $1);
        }
    ;

float4Literal
    : '(' TOK_NUMBER ',' TOK_NUMBER ',' TOK_NUMBER ',' TOK_NUMBER ')' { $$ = New<ParserFloat4>(ParserFloat4{{$2, $4, $6, $8}}); }
    | '(' TOK_NUMBER ',' TOK_NUMBER ',' TOK_NUMBER ')' { $$ = New<ParserFloat4>(ParserFloat4{{$2, $4, $6, 1.0f}}); }
    ;

%%
