/*
 * Ties each object type number that the DWG format fixes to its DXF name, its class name and
 * whether it is an entity, and holds the byte marks that open three of the sections. The
 * enumeration supplies the numbers, the table binds each number to its names, and fixedType
 * searches the table from a number. All of it is constexpr data, so a lookup needs no set-up and
 * can run in a constant expression. A new fixed type needs both an enumerator and a table row:
 * with the enumerator alone, the lookup returns null for it.
 */
#pragma once

// Object type numbers of the DWG format and the names of the fixed types, shared by the
// reader and the writer.

#include <cstdint>

namespace cad::dwg {

// Sentinels before the header, classes and preview sections; each section ends with the
// bitwise inverse of its sentinel.
inline constexpr uint8_t kHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
// The first byte is 0x8D, so the mark that closes this section begins with the inverse, 0x72.
inline constexpr uint8_t kClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
// The R13 container compares against its own copy of these 16 bytes, kR13PreviewStart, so a change
// made here alone does not reach that check.
inline constexpr uint8_t kPreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

// Fixed object type numbers; classes of the classes section count from 500.
enum DwgType : int {
    // The values are the numbers stored in files, which is why each one is written out: the
    // sequence has gaps, such as 0x09 just before the 2D vertex, and counting on from the previous
    // enumerator would give wrong numbers after the first gap.
    kTypeText = 0x01,
    kTypeAttrib = 0x02,
    kTypeAttdef = 0x03,
    kTypeBlock = 0x04,
    kTypeEndblk = 0x05,
    kTypeSeqend = 0x06,
    kTypeInsert = 0x07,
    // Shares the DXF name INSERT with 0x07, so the two can be told apart by number or class name
    // but not by DXF name.
    kTypeMinsert = 0x08,
    kTypeVertex2d = 0x0A,
    kTypeVertex3d = 0x0B,
    kTypeVertexMesh = 0x0C,
    kTypeVertexPface = 0x0D,
    kTypeVertexPfaceFace = 0x0E,
    kTypePolyline2d = 0x0F,
    kTypePolyline3d = 0x10,
    kTypeArc = 0x11,
    kTypeCircle = 0x12,
    kTypeLine = 0x13,
    kTypeDimOrdinate = 0x14,
    kTypeDimLinear = 0x15,
    kTypeDimAligned = 0x16,
    kTypeDimAng3pt = 0x17,
    kTypeDimAng2ln = 0x18,
    kTypeDimRadius = 0x19,
    kTypeDimDiameter = 0x1A,
    kTypePoint = 0x1B,
    kType3dFace = 0x1C,
    kTypePolylinePface = 0x1D,
    kTypePolylineMesh = 0x1E,
    kTypeSolid = 0x1F,
    kTypeTrace = 0x20,
    kTypeShape = 0x21,
    kTypeViewport = 0x22,
    kTypeEllipse = 0x23,
    kTypeSpline = 0x24,
    kTypeRegion = 0x25,
    kType3dSolid = 0x26,
    kTypeBody = 0x27,
    kTypeRay = 0x28,
    kTypeXline = 0x29,
    kTypeDictionary = 0x2A,
    kTypeOleFrame = 0x2B,
    kTypeMtext = 0x2C,
    kTypeLeader = 0x2D,
    kTypeTolerance = 0x2E,
    kTypeMline = 0x2F,
    kTypeBlockControl = 0x30,
    kTypeBlockHeader = 0x31,
    kTypeLayerControl = 0x32,
    kTypeLayer = 0x33,
    kTypeStyleControl = 0x34,
    kTypeStyle = 0x35,
    // The numbers jump from 0x35 to 0x38 here and from 0x39 to 0x3C after the next one. A lookup
    // of 0x36, 0x37, 0x3A or 0x3B finds no row.
    kTypeLtypeControl = 0x38,
    kTypeLtype = 0x39,
    kTypeViewControl = 0x3C,
    kTypeView = 0x3D,
    kTypeUcsControl = 0x3E,
    kTypeUcs = 0x3F,
    kTypeVportControl = 0x40,
    kTypeVport = 0x41,
    kTypeAppidControl = 0x42,
    kTypeAppid = 0x43,
    kTypeDimstyleControl = 0x44,
    kTypeDimstyle = 0x45,
    kTypeVxControl = 0x46,
    kTypeVx = 0x47,
    kTypeGroup = 0x48,
    kTypeMlinestyle = 0x49,
    kTypeOle2Frame = 0x4A,
    kTypeLongTransaction = 0x4C,
    kTypeLwpline = 0x4D,
    kTypeHatch = 0x4E,
    kTypeXrecord = 0x4F,
    kTypePlaceholder = 0x50,
    kTypeVbaProject = 0x51,
    kTypeLayout = 0x52,
    // 0x1F2 is 498 and 0x1F3 is 499, the last two numbers below 500, so no fixed type can collide
    // with the number of a class.
    kTypeProxyEntity = 0x1F2,
    kTypeProxyObject = 0x1F3,
};

// DXF and class name of a fixed type, and whether it is an entity.
struct FixedTypeName {
    int type;
    // Not a key: five vertex kinds share VERTEX, four polyline kinds share POLYLINE and seven
    // dimension kinds share DIMENSION.
    const char* dxf;
    // Differs in every row of the table, so it identifies the kind where the DXF name is shared.
    const char* cls;
    // Block begin and end marks and sequence ends count as entities. Dictionaries, table controls
    // and table records do not.
    bool entity;
};

// Rows follow the order of the numbers for reading only, since the search does not depend on it.
// Each number must appear once, because a second row with the same number would never be returned.
inline constexpr FixedTypeName kFixedTypes[] = {
    {kTypeText, "TEXT", "AcDbText", true},
    {kTypeAttrib, "ATTRIB", "AcDbAttribute", true},
    {kTypeAttdef, "ATTDEF", "AcDbAttributeDefinition", true},
    {kTypeBlock, "BLOCK", "AcDbBlockBegin", true},
    {kTypeEndblk, "ENDBLK", "AcDbBlockEnd", true},
    {kTypeSeqend, "SEQEND", "AcDbSequenceEnd", true},
    {kTypeInsert, "INSERT", "AcDbBlockReference", true},
    {kTypeMinsert, "INSERT", "AcDbMInsertBlock", true},
    {kTypeVertex2d, "VERTEX", "AcDb2dVertex", true},
    {kTypeVertex3d, "VERTEX", "AcDb3dPolylineVertex", true},
    {kTypeVertexMesh, "VERTEX", "AcDbPolygonMeshVertex", true},
    {kTypeVertexPface, "VERTEX", "AcDbPolyFaceMeshVertex", true},
    {kTypeVertexPfaceFace, "VERTEX", "AcDbFaceRecord", true},
    {kTypePolyline2d, "POLYLINE", "AcDb2dPolyline", true},
    {kTypePolyline3d, "POLYLINE", "AcDb3dPolyline", true},
    {kTypeArc, "ARC", "AcDbArc", true},
    {kTypeCircle, "CIRCLE", "AcDbCircle", true},
    {kTypeLine, "LINE", "AcDbLine", true},
    {kTypeDimOrdinate, "DIMENSION", "AcDbOrdinateDimension", true},
    {kTypeDimLinear, "DIMENSION", "AcDbRotatedDimension", true},
    {kTypeDimAligned, "DIMENSION", "AcDbAlignedDimension", true},
    {kTypeDimAng3pt, "DIMENSION", "AcDb3PointAngularDimension", true},
    {kTypeDimAng2ln, "DIMENSION", "AcDb2LineAngularDimension", true},
    {kTypeDimRadius, "DIMENSION", "AcDbRadialDimension", true},
    {kTypeDimDiameter, "DIMENSION", "AcDbDiametricDimension", true},
    {kTypePoint, "POINT", "AcDbPoint", true},
    {kType3dFace, "3DFACE", "AcDbFace", true},
    {kTypePolylinePface, "POLYLINE", "AcDbPolyFaceMesh", true},
    {kTypePolylineMesh, "POLYLINE", "AcDbPolygonMesh", true},
    {kTypeSolid, "SOLID", "AcDbSolid", true},
    {kTypeTrace, "TRACE", "AcDbTrace", true},
    {kTypeShape, "SHAPE", "AcDbShape", true},
    {kTypeViewport, "VIEWPORT", "AcDbViewport", true},
    {kTypeEllipse, "ELLIPSE", "AcDbEllipse", true},
    {kTypeSpline, "SPLINE", "AcDbSpline", true},
    {kTypeRegion, "REGION", "AcDbRegion", true},
    {kType3dSolid, "3DSOLID", "AcDb3dSolid", true},
    {kTypeBody, "BODY", "AcDbBody", true},
    {kTypeRay, "RAY", "AcDbRay", true},
    {kTypeXline, "XLINE", "AcDbXline", true},
    {kTypeDictionary, "DICTIONARY", "AcDbDictionary", false},
    {kTypeOleFrame, "OLEFRAME", "AcDbOleFrame", true},
    {kTypeMtext, "MTEXT", "AcDbMText", true},
    {kTypeLeader, "LEADER", "AcDbLeader", true},
    {kTypeTolerance, "TOLERANCE", "AcDbFcf", true},
    {kTypeMline, "MLINE", "AcDbMline", true},
    {kTypeBlockControl, "BLOCK_CONTROL", "AcDbBlockTable", false},
    {kTypeBlockHeader, "BLOCK_RECORD", "AcDbBlockTableRecord", false},
    {kTypeLayerControl, "LAYER_CONTROL", "AcDbLayerTable", false},
    {kTypeLayer, "LAYER", "AcDbLayerTableRecord", false},
    {kTypeStyleControl, "STYLE_CONTROL", "AcDbTextStyleTable", false},
    {kTypeStyle, "STYLE", "AcDbTextStyleTableRecord", false},
    {kTypeLtypeControl, "LTYPE_CONTROL", "AcDbLinetypeTable", false},
    {kTypeLtype, "LTYPE", "AcDbLinetypeTableRecord", false},
    {kTypeViewControl, "VIEW_CONTROL", "AcDbViewTable", false},
    {kTypeView, "VIEW", "AcDbViewTableRecord", false},
    {kTypeUcsControl, "UCS_CONTROL", "AcDbUCSTable", false},
    {kTypeUcs, "UCS", "AcDbUCSTableRecord", false},
    {kTypeVportControl, "VPORT_CONTROL", "AcDbViewportTable", false},
    {kTypeVport, "VPORT", "AcDbViewportTableRecord", false},
    {kTypeAppidControl, "APPID_CONTROL", "AcDbRegAppTable", false},
    {kTypeAppid, "APPID", "AcDbRegAppTableRecord", false},
    {kTypeDimstyleControl, "DIMSTYLE_CONTROL", "AcDbDimStyleTable", false},
    {kTypeDimstyle, "DIMSTYLE", "AcDbDimStyleTableRecord", false},
    {kTypeVxControl, "VX_CONTROL", "AcDbViewportEntityTable", false},
    {kTypeVx, "VX_TABLE_RECORD", "AcDbViewportEntityTableRecord", false},
    {kTypeGroup, "GROUP", "AcDbGroup", false},
    {kTypeMlinestyle, "MLINESTYLE", "AcDbMlineStyle", false},
    {kTypeOle2Frame, "OLE2FRAME", "AcDbOle2Frame", true},
    {kTypeLongTransaction, "LONG_TRANSACTION", "AcDbLongTransaction", false},
    {kTypeLwpline, "LWPOLYLINE", "AcDbPolyline", true},
    {kTypeHatch, "HATCH", "AcDbHatch", true},
    {kTypeXrecord, "XRECORD", "AcDbXrecord", false},
    {kTypePlaceholder, "ACDBPLACEHOLDER", "AcDbPlaceHolder", false},
    {kTypeVbaProject, "VBA_PROJECT", "AcDbVbaProject", false},
    {kTypeLayout, "LAYOUT", "AcDbLayout", false},
    {kTypeProxyEntity, "ACAD_PROXY_ENTITY", "AcDbProxyEntity", true},
    {kTypeProxyObject, "ACAD_PROXY_OBJECT", "AcDbProxyObject", false},
};

// The entry of a fixed type number, null for numbers without one.
constexpr const FixedTypeName* fixedType(int type)
{
    // Walks the rows from the start and stops at the first match: 0x13 gives the LINE row, while
    // 0x09 runs through the whole table. The result points into the table itself, so the caller
    // must not free it.
    for (const auto& t : kFixedTypes)
        if (t.type == type)
            return &t;
    // Numbers from 500 up also end here, as they belong to classes and have to be resolved through
    // the classes section. Callers must test for null before they use a name.
    return nullptr;
}

} // namespace cad::dwg
