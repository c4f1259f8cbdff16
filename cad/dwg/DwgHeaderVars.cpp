#include "cad/dwg/DwgHeaderVars.h"

#include <numbers>

namespace cad::dwg {

namespace {

using enum HeaderType;
using V = FileVersion;

struct Versions {
    FileVersion from, to;
};
constexpr Versions kAll{V::R13, V::R2018};
constexpr Versions kR14{V::R13, V::R14}; // R13 and R14 only
constexpr Versions kTo2000{V::R13, V::R2000};
constexpr Versions k2000{V::R2000, V::R2018};
constexpr Versions k2004{V::R2004, V::R2018};
constexpr Versions k2007{V::R2007, V::R2018};
constexpr Versions k2010{V::R2010, V::R2018};
constexpr Versions k2013{V::R2013, V::R2018};

constexpr DwgHeaderVar var(Versions in, const char* name, HeaderType type, double value = 0.0)
{
    DwgHeaderVar r;
    r.name = name;
    r.type = type;
    r.from = in.from;
    r.to = in.to;
    r.value = value;
    return r;
}

// A field without a variable: read and passed over, written as `value`.
constexpr DwgHeaderVar unnamed(Versions in, HeaderType type, double value = 0.0)
{
    return var(in, nullptr, type, value);
}

constexpr DwgHeaderVar metricVar(Versions in, const char* name, HeaderType type, double imperial, double metric)
{
    DwgHeaderVar r = var(in, name, type, imperial);
    r.dflt = HeaderDefault::Metric;
    r.metricValue = metric;
    return r;
}

constexpr DwgHeaderVar withDefault(Versions in, const char* name, HeaderType type, HeaderDefault d)
{
    DwgHeaderVar r = var(in, name, type);
    r.dflt = d;
    return r;
}

constexpr DwgHeaderVar dimVar(Versions in, const char* name, HeaderType type)
{
    return withDefault(in, name, type, HeaderDefault::DimStyle);
}

constexpr DwgHeaderVar text(Versions in, const char* name, const char* dflt = "")
{
    DwgHeaderVar r = withDefault(in, name, T, HeaderDefault::Text);
    r.text = dflt;
    return r;
}

constexpr DwgHeaderVar object(Versions in, db::WellKnown o)
{
    DwgHeaderVar r = var(in, nullptr, Object);
    r.object = o;
    return r;
}

constexpr DwgHeaderVar dictionary(Versions in, const char* key) { return var(in, key, Dictionary); }

constexpr DwgHeaderVar special(Versions in, HeaderSpecial s)
{
    DwgHeaderVar r = var(in, nullptr, Special);
    r.special = s;
    return r;
}

using D = HeaderDefault;
using O = db::WellKnown;
using S = HeaderSpecial;

constexpr DwgHeaderVar kHeaderVars[] = {
    var(k2013, "REQUIREDVERSIONS", BLL),
    unnamed(kAll, BD, 412148564080.0),
    unnamed(kAll, BD, 1.0),
    unnamed(kAll, BD, 1.0),
    unnamed(kAll, BD, 1.0),
    text(kAll, nullptr, "m"),
    text(kAll, nullptr),
    text(kAll, nullptr),
    text(kAll, nullptr),
    unnamed(kAll, BL),
    unnamed(kAll, BL),
    unnamed(kR14, BS),
    unnamed(kTo2000, H),
    var(kAll, "DIMASO", B, 1),
    var(kAll, "DIMSHO", B, 1),
    var(kR14, "DIMSAV", B),
    var(kAll, "PLINEGEN", B),
    var(kAll, "ORTHOMODE", B),
    var(kAll, "REGENMODE", B, 1),
    var(kAll, "FILLMODE", B, 1),
    var(kAll, "QTEXTMODE", B),
    var(kAll, "PSLTSCALE", B, 1),
    var(kAll, "LIMCHECK", B),
    var(kR14, "BLIPMODE", B),
    unnamed(k2004, B),
    var(kAll, "USRTIMER", B, 1),
    var(kAll, "SKPOLY", B),
    var(kAll, "ANGDIR", B),
    var(kAll, "SPLFRAME", B),
    var(kR14, "ATTREQ", B),
    var(kR14, "ATTDIA", B),
    var(kAll, "MIRRTEXT", B),
    var(kAll, "WORLDVIEW", B, 1),
    var(kR14, "WIREFRAME", B),
    var(kAll, "TILEMODE", B, 1),
    var(kAll, "PLIMCHECK", B),
    var(kAll, "VISRETAIN", B, 1),
    var(kR14, "DELOBJ", B),
    var(kAll, "DISPSILH", B),
    var(kAll, "PELLIPSE", B),
    var(kAll, "PROXYGRAPHICS", BS, 1),
    var(kR14, "DRAGMODE", BS),
    var(kAll, "TREEDEPTH", BS, 3020),
    var(kAll, "LUNITS", BS, 2),
    var(kAll, "LUPREC", BS, 4),
    var(kAll, "AUNITS", BS),
    var(kAll, "AUPREC", BS),
    var(kR14, "OSMODE", BS),
    var(kAll, "ATTMODE", BS, 1),
    var(kR14, "COORDS", BS),
    var(kAll, "PDMODE", BS),
    var(kR14, "PICKSTYLE", BS),
    unnamed(k2004, BL),
    unnamed(k2004, BL),
    unnamed(k2004, BL),
    var(kAll, "USERI1", BSs),
    var(kAll, "USERI2", BSs),
    var(kAll, "USERI3", BSs),
    var(kAll, "USERI4", BSs),
    var(kAll, "USERI5", BSs),
    var(kAll, "SPLINESEGS", BS, 8),
    var(kAll, "SURFU", BS, 6),
    var(kAll, "SURFV", BS, 6),
    var(kAll, "SURFTYPE", BS, 6),
    var(kAll, "SURFTAB1", BS, 6),
    var(kAll, "SURFTAB2", BS, 6),
    var(kAll, "SPLINETYPE", BS, 6),
    var(kAll, "SHADEDGE", BS, 3),
    var(kAll, "SHADEDIF", BS, 70),
    var(kAll, "UNITMODE", BS),
    var(kAll, "MAXACTVP", BS, 64),
    var(kAll, "ISOLINES", BS, 4),
    var(kAll, "CMLJUST", BS),
    var(kAll, "TEXTQLTY", BS, 50),
    var(kAll, "LTSCALE", BD, 1.0),
    metricVar(kAll, "TEXTSIZE", BD, 0.2, 2.5),
    metricVar(kAll, "TRACEWID", BD, 0.05, 1.0),
    metricVar(kAll, "SKETCHINC", BD, 0.1, 1.0),
    var(kAll, "FILLETRAD", BD),
    var(kAll, "THICKNESS", BD),
    var(kAll, "ANGBASE", BD),
    var(kAll, "PDSIZE", BD),
    var(kAll, "PLINEWID", BD),
    var(kAll, "USERR1", BD),
    var(kAll, "USERR2", BD),
    var(kAll, "USERR3", BD),
    var(kAll, "USERR4", BD),
    var(kAll, "USERR5", BD),
    var(kAll, "CHAMFERA", BD),
    var(kAll, "CHAMFERB", BD),
    var(kAll, "CHAMFERC", BD),
    var(kAll, "CHAMFERD", BD),
    var(kAll, "FACETRES", BD, 0.5),
    metricVar(kAll, "CMLSCALE", BD, 1.0, 20.0),
    var(kAll, "CELTSCALE", BD, 1.0),
    text(kAll, "MENU", "acad"),
    withDefault(kAll, "TDCREATE", TIME, D::Now),
    withDefault(kAll, "TDUPDATE", TIME, D::Now),
    unnamed(k2004, BL),
    unnamed(k2004, BL),
    unnamed(k2004, BL),
    var(kAll, "TDINDWG", TIME),
    var(kAll, "TDUSRTIMER", TIME),
    var(kAll, "CECOLOR", CMC, 256), // by layer
    special(kAll, S::HandSeed),
    var(kAll, "CLAYER", H),
    var(kAll, "TEXTSTYLE", H),
    var(kAll, "CELTYPE", H),
    var(k2007, "CMATERIAL", H),
    var(kAll, "DIMSTYLE", H),
    var(kAll, "CMLSTYLE", H),
    var(k2000, "PSVPSCALE", BD),
    withDefault(kAll, "PINSBASE", P3, D::Origin),
    withDefault(kAll, "PEXTMIN", P3, D::ExtMin),
    withDefault(kAll, "PEXTMAX", P3, D::ExtMax),
    withDefault(kAll, "PLIMMIN", P2, D::Origin),
    withDefault(kAll, "PLIMMAX", P2, D::LimMax),
    var(kAll, "PELEVATION", BD),
    withDefault(kAll, "PUCSORG", P3, D::Origin),
    withDefault(kAll, "PUCSXDIR", P3, D::XAxis),
    withDefault(kAll, "PUCSYDIR", P3, D::YAxis),
    var(kAll, "PUCSNAME", H),
    var(k2000, "PUCSORTHOREF", H),
    var(k2000, "PUCSORTHOVIEW", BS),
    var(k2000, "PUCSBASE", H),
    withDefault(k2000, "PUCSORGTOP", P3, D::Origin),
    withDefault(k2000, "PUCSORGBOTTOM", P3, D::Origin),
    withDefault(k2000, "PUCSORGLEFT", P3, D::Origin),
    withDefault(k2000, "PUCSORGRIGHT", P3, D::Origin),
    withDefault(k2000, "PUCSORGFRONT", P3, D::Origin),
    withDefault(k2000, "PUCSORGBACK", P3, D::Origin),
    withDefault(kAll, "INSBASE", P3, D::Origin),
    withDefault(kAll, "EXTMIN", P3, D::ExtMin),
    withDefault(kAll, "EXTMAX", P3, D::ExtMax),
    withDefault(kAll, "LIMMIN", P2, D::Origin),
    withDefault(kAll, "LIMMAX", P2, D::LimMax),
    var(kAll, "ELEVATION", BD),
    withDefault(kAll, "UCSORG", P3, D::Origin),
    withDefault(kAll, "UCSXDIR", P3, D::XAxis),
    withDefault(kAll, "UCSYDIR", P3, D::YAxis),
    var(kAll, "UCSNAME", H),
    var(k2000, "UCSORTHOREF", H),
    var(k2000, "UCSORTHOVIEW", BS),
    var(k2000, "UCSBASE", H),
    withDefault(k2000, "UCSORGTOP", P3, D::Origin),
    withDefault(k2000, "UCSORGBOTTOM", P3, D::Origin),
    withDefault(k2000, "UCSORGLEFT", P3, D::Origin),
    withDefault(k2000, "UCSORGRIGHT", P3, D::Origin),
    withDefault(k2000, "UCSORGFRONT", P3, D::Origin),
    withDefault(k2000, "UCSORGBACK", P3, D::Origin),
    text(k2000, "DIMPOST"),
    text(k2000, "DIMAPOST"),
    var(kR14, "DIMTOL", B),
    var(kR14, "DIMLIM", B),
    var(kR14, "DIMTIH", B),
    var(kR14, "DIMTOH", B),
    var(kR14, "DIMSE1", B),
    var(kR14, "DIMSE2", B),
    var(kR14, "DIMALT", B),
    var(kR14, "DIMTOFL", B),
    var(kR14, "DIMSAH", B),
    var(kR14, "DIMTIX", B),
    var(kR14, "DIMSOXD", B),
    var(kR14, "DIMALTD", RCs),
    var(kR14, "DIMZIN", RCs),
    var(kR14, "DIMSD1", B),
    var(kR14, "DIMSD2", B),
    var(kR14, "DIMTOLJ", RCs),
    var(kR14, "DIMJUST", RCs),
    var(kR14, "DIMFIT", RCs),
    var(kR14, "DIMUPT", B),
    var(kR14, "DIMTZIN", RCs),
    var(kR14, "DIMALTZ", RCs),
    var(kR14, "DIMALTTZ", RCs),
    var(kR14, "DIMTAD", RCs),
    var(kR14, "DIMUNIT", BS),
    var(kR14, "DIMAUNIT", BS),
    var(kR14, "DIMDEC", BS),
    var(kR14, "DIMTDEC", BS),
    var(kR14, "DIMALTU", BS),
    var(kR14, "DIMALTTD", BS),
    var(kR14, "DIMTXSTY", H),
    special(kR14, S::R14DimVars),
    dimVar(kAll, "DIMSCALE", BD),
    dimVar(kAll, "DIMASZ", BD),
    dimVar(kAll, "DIMEXO", BD),
    dimVar(kAll, "DIMDLI", BD),
    dimVar(kAll, "DIMEXE", BD),
    dimVar(kAll, "DIMRND", BD),
    dimVar(kAll, "DIMDLE", BD),
    dimVar(kAll, "DIMTP", BD),
    dimVar(kAll, "DIMTM", BD),
    dimVar(k2007, "DIMFXL", BD),
    dimVar(k2007, "DIMJOGANG", BD),
    var(k2007, "DIMTFILL", BS),
    var(k2007, "DIMTFILLCLR", CMC, 0), // by block
    dimVar(k2000, "DIMTOL", B),
    dimVar(k2000, "DIMLIM", B),
    dimVar(k2000, "DIMTIH", B),
    dimVar(k2000, "DIMTOH", B),
    dimVar(k2000, "DIMSE1", B),
    dimVar(k2000, "DIMSE2", B),
    dimVar(k2000, "DIMTAD", BS),
    dimVar(k2000, "DIMZIN", BS),
    dimVar(k2000, "DIMAZIN", BS),
    dimVar(k2007, "DIMARCSYM", BS),
    dimVar(kAll, "DIMTXT", BD),
    dimVar(kAll, "DIMCEN", BD),
    dimVar(kAll, "DIMTSZ", BD),
    dimVar(kAll, "DIMALTF", BD),
    dimVar(kAll, "DIMLFAC", BD),
    dimVar(kAll, "DIMTVP", BD),
    dimVar(kAll, "DIMTFAC", BD),
    dimVar(kAll, "DIMGAP", BD),
    text(kR14, "DIMPOST"),
    text(kR14, "DIMAPOST"),
    text(kR14, "DIMBLK"),
    text(kR14, "DIMBLK1"),
    text(kR14, "DIMBLK2"),
    dimVar(k2000, "DIMALTRND", BD),
    dimVar(k2000, "DIMALT", B),
    dimVar(k2000, "DIMALTD", BS),
    dimVar(k2000, "DIMTOFL", B),
    dimVar(k2000, "DIMSAH", B),
    dimVar(k2000, "DIMTIX", B),
    dimVar(k2000, "DIMSOXD", B),
    dimVar(kAll, "DIMCLRD", CMC),
    dimVar(kAll, "DIMCLRE", CMC),
    dimVar(kAll, "DIMCLRT", CMC),
    dimVar(k2000, "DIMADEC", BS),
    dimVar(k2000, "DIMDEC", BS),
    dimVar(k2000, "DIMTDEC", BS),
    dimVar(k2000, "DIMALTU", BS),
    dimVar(k2000, "DIMALTTD", BS),
    dimVar(k2000, "DIMAUNIT", BS),
    dimVar(k2000, "DIMFRAC", BS),
    dimVar(k2000, "DIMLUNIT", BS),
    dimVar(k2000, "DIMDSEP", BS),
    dimVar(k2000, "DIMTMOVE", BS),
    dimVar(k2000, "DIMJUST", BS),
    dimVar(k2000, "DIMSD1", B),
    dimVar(k2000, "DIMSD2", B),
    dimVar(k2000, "DIMTOLJ", BS),
    dimVar(k2000, "DIMTZIN", BS),
    dimVar(k2000, "DIMALTZ", BS),
    dimVar(k2000, "DIMALTTZ", BS),
    dimVar(k2000, "DIMUPT", B),
    dimVar(k2000, "DIMATFIT", BS),
    dimVar(k2007, "DIMFXLON", B),
    dimVar(k2010, "DIMTXTDIRECTION", B),
    dimVar(k2010, "DIMALTMZF", BD),
    text(k2010, "DIMALTMZS"),
    dimVar(k2010, "DIMMZF", BD),
    text(k2010, "DIMMZS"),
    var(k2000, "DIMTXSTY", H),
    var(k2000, "DIMLDRBLK", H),
    var(k2000, "DIMBLK", H),
    var(k2000, "DIMBLK1", H),
    var(k2000, "DIMBLK2", H),
    var(k2007, "DIMLTYPE", H),
    var(k2007, "DIMLTEX1", H),
    var(k2007, "DIMLTEX2", H),
    dimVar(k2000, "DIMLWD", BSs),
    dimVar(k2000, "DIMLWE", BSs),
    object(kAll, O::BlockTable),
    object(kAll, O::LayerTable),
    object(kAll, O::TextStyleTable),
    object(kAll, O::LinetypeTable),
    object(kAll, O::ViewTable),
    object(kAll, O::UcsTable),
    object(kAll, O::ViewportTable),
    object(kAll, O::RegAppTable),
    object(kAll, O::DimStyleTable),
    unnamed(kTo2000, H),
    dictionary(kAll, "ACAD_GROUP"),
    dictionary(kAll, "ACAD_MLINESTYLE"),
    object(kAll, O::NamedObjectsDictionary),
    var(k2000, "TSTACKALIGN", BS, 1),
    var(k2000, "TSTACKSIZE", BS, 70),
    text(k2000, "HYPERLINKBASE"),
    text(k2000, "STYLESHEET"),
    dictionary(k2000, "ACAD_LAYOUT"),
    dictionary(k2000, "ACAD_PLOTSETTINGS"),
    dictionary(k2000, "ACAD_PLOTSTYLENAME"),
    dictionary(k2004, "ACAD_MATERIAL"),
    dictionary(k2004, "ACAD_COLOR"),
    dictionary(k2007, "ACAD_VISUALSTYLE"),
    unnamed(k2013, H),
    special(k2000, S::Flags),
    metricVar(k2000, "INSUNITS", BS, 1, 4),
    special(k2000, S::PlotStyle),
    withDefault(k2000, "FINGERPRINTGUID", T, D::NewGuid),
    withDefault(k2000, "VERSIONGUID", T, D::NewGuid),
    var(k2004, "SORTENTS", RC, 127),
    var(k2004, "INDEXCTL", RC),
    var(k2004, "HIDETEXT", RC, 1),
    var(k2004, "XCLIPFRAME", RC, 2),
    var(k2004, "DIMASSOC", RC, 2),
    var(k2004, "HALOGAP", RC),
    var(k2004, "OBSCOLOR", BS, 257),
    var(k2004, "INTERSECTIONCOLOR", BS, 257),
    var(k2004, "OBSLTYPE", RC),
    var(k2004, "INTERSECTIONDISPLAY", RC),
    text(k2004, "PROJECTNAME"),
    object(kAll, O::PaperSpace),
    object(kAll, O::ModelSpace),
    object(kAll, O::LinetypeByLayer),
    object(kAll, O::LinetypeByBlock),
    object(kAll, O::LinetypeContinuous),
    var(k2007, "CAMERADISPLAY", B),
    unnamed(k2007, BL),
    unnamed(k2007, BL, 10),
    unnamed(k2007, BD, 1.0),
    var(k2007, "STEPSPERSEC", BD, 2.0),
    metricVar(k2007, "STEPSIZE", BD, 6.0, 50.0),
    var(k2007, "3DDWFPREC", BD, 2.0),
    var(k2007, "LENSLENGTH", BD, 50.0),
    var(k2007, "CAMERAHEIGHT", BD),
    var(k2007, "SOLIDHIST", RC),
    var(k2007, "SHOWHIST", RC, 1),
    metricVar(k2007, "PSOLWIDTH", BD, 0.25, 5.0),
    metricVar(k2007, "PSOLHEIGHT", BD, 4.0, 80.0),
    var(k2007, "LOFTANG1", BD, std::numbers::pi / 2),
    var(k2007, "LOFTANG2", BD, std::numbers::pi / 2),
    var(k2007, "LOFTMAG1", BD),
    var(k2007, "LOFTMAG2", BD),
    var(k2007, "LOFTPARAM", BS, 7),
    var(k2007, "LOFTNORMALS", RC, 1),
    var(k2007, "LATITUDE", BD, 37.795),
    var(k2007, "LONGITUDE", BD, -122.394),
    var(k2007, "NORTHDIRECTION", BD),
    var(k2007, "TIMEZONE", BL, -8000),
    var(k2007, "LIGHTGLYPHDISPLAY", RC, 1),
    var(k2007, "TILEMODELIGHTSYNCH", RC, 1),
    var(k2007, "DWFFRAME", RC, 2),
    var(k2007, "DGNFRAME", RC),
    var(k2007, "REALWORLDSCALE", B, 1),
    var(k2007, "INTERFERECOLOR", CMC, 1),
    var(k2007, "INTERFEREOBJVS", H),
    var(k2007, "INTERFEREVPVS", H),
    var(k2007, "DRAGVS", H),
    var(k2007, "CSHADOW", RC),
    var(k2007, "SHADOWPLANELOCATION", BD),
    special(k2007, S::Trailer),
};

} // namespace

std::span<const DwgHeaderVar> headerVars() { return kHeaderVars; }

} // namespace cad::dwg
