/*
 * Holds five fixed tables of sounds and turns a mood id into its page and row. The rows live in
 * constexpr arrays, and kPages ties each array to a tab title, a view name and a base id. A lookup
 * goes from the id to its page in PageOf, then FindMood subtracts the base to get the row. Nothing
 * here changes at run time, so the pointers and spans handed out stay valid for the whole program
 * and no call has to come first.
 */
#include "ui/MoodCatalogue.h"

#include <array>

namespace pd7 {
namespace {

// A row carries no id of its own; its place in the array is the id. The first row here is mood
// 3600 and the 24th, zcr_zrhd, is 3623. Inserting, removing or sorting rows would make saved ids
// lead to other clips.
constexpr MoodItem kHostRows[] = {
    {u"出场音效", u"zcr_ccyx"},   {u"大气开场", u"zcr_dqcc"},   {u"尴尬1", u"zcr_gg1"},
    {u"尴尬2", u"zcr_gg2"},       {u"欢呼尖叫", u"zcr_hhjj"},   {u"欢呼掌声", u"zcr_hhzs"},
    {u"鸡叫进行曲", u"zcr_jjjxq"}, {u"开场音效", u"zcr_kcyx"},   {u"客串背景", u"zcr_kcbj"},
    {u"坑曲", u"zcr_kq"},         {u"礼曲", u"zcr_lq"},         {u"么么哒", u"zcr_mmd"},
    {u"魔幻气氛", u"zcr_mhff"},   {u"男嘉宾出场", u"zcr_njbcc"}, {u"女嘉宾出场", u"zcr_gjbcc"},
    {u"气势片头", u"zcr_qspt"},   {u"牵手成功", u"zcr_qscg"},   {u"牵手失败", u"zcr_qssb"},
    {u"轻微掌声", u"zcr_qwzs"},   {u"旺旺聊天", u"zcr_wwlt"},   {u"小哄笑", u"zcr_xhx"},
    {u"邪恶的笑", u"zcr_xedx"},   {u"新闻转场", u"zcr_xwzc"},   {u"做人厚道", u"zcr_zrhd"},
};

// Ids 3800 to 3823: mc_djcd, at index 1, is mood 3801.
constexpr MoodItem kMcRows[] = {
    {u"CS音效", u"mc_csyx"},      {u"DJ搓碟", u"mc_djcd"},      {u"八戒背媳妇", u"mc_bjbxf"},
    {u"斗地主胜利", u"mc_ddzsl"}, {u"赌神出场", u"mc_dscc"},    {u"非诚勿扰男", u"mc_fcwlb"},
    {u"非诚勿扰女", u"mc_fcwlg"}, {u"风趣", u"mc_fq"},          {u"欢快音乐", u"mc_hkyy"},
    {u"机枪扫射", u"mc_jqss"},    {u"紧张气氛", u"mc_jzqf"},    {u"警车呼啸", u"mc_jchx"},
    {u"救护车", u"mc_jhc"},       {u"酷节奏音效", u"mc_kjzyx"}, {u"亮灯", u"mc_ld"},
    {u"玛丽过关", u"mc_mlgg"},    {u"灭灯", u"mc_md"},          {u"女骚麦", u"mc_nsm"},
    {u"汽车漂移", u"mc_qcpy"},    {u"前奏音效", u"mc_qzyx"},    {u"入场音效", u"mc_rcyx"},
    {u"娃娃搞笑", u"mc_wwgx"},    {u"新闻联播", u"mc_xwlb"},    {u"游戏结束", u"mc_yxjs"},
};

// Ids 4000 to 4023. Resource names have to stay distinct where the initials coincide, as with
// gx_njs and gx_niujs.
constexpr MoodItem kFunnyRows[] = {
    {u"宝宝兴奋", u"gx_bbxf"}, {u"暴笑声", u"gx_bxs"},   {u"催眠声音", u"gx_cmsy"},
    {u"哆啦A梦", u"gx_dlam"},  {u"放屁声", u"gx_fps"},   {u"尴尬声", u"gx_ggs"},
    {u"搞笑1", u"gx_gx1"},     {u"搞笑2", u"gx_gx2"},    {u"搞笑狗叫", u"gx_gxgj"},
    {u"狗喘气", u"gx_gcq"},    {u"鬼子进村", u"gx_gzjc"}, {u"滑跤", u"gx_hj"},
    {u"奸笑", u"gx_jx"},       {u"警笛", u"gx_jd"},      {u"沮丧", u"gx_js"},
    {u"狼叫声", u"gx_ljs"},    {u"母鸡下蛋", u"gx_mjxd"}, {u"鸟叫声", u"gx_njs"},
    {u"牛叫声", u"gx_niujs"},  {u"气泡音", u"gx_qpy"},   {u"杀猪声", u"gx_szs"},
    {u"傻笑声", u"gx_sxs"},    {u"刷牙齿", u"gx_syc"},   {u"猪叫声", u"gx_zjs"},
};

// Ids 4200 to 4221, as this page has 22 rows.
constexpr MoodItem kPeopleRows[] = {
    {u"啊噢声", u"rl_aos"},       {u"不爽声", u"rl_bss"},     {u"打饱嗝", u"rl_dbg"},
    {u"鞭打", u"rl_deg"},         {u"打呼噜", u"rl_dhl"},     {u"打人拳声", u"rl_drqs"},
    {u"哆嗦声音", u"rl_dssy"},    {u"咳嗽声", u"rl_kss"},     {u"男飞吻", u"rl_nfw"},
    {u"男孩哭声", u"rl_bhks"},    {u"女飞吻", u"rl_gfw"},     {u"女孩哭声", u"rl_nhks"},
    {u"女亲嘴", u"rl_nqz"},       {u"女人哭声", u"rl_nrks"},  {u"羡慕声", u"rl_xms"},
    {u"小孩叫声", u"rl_xhjs"},    {u"小孩笑声", u"rl_xhxs"},  {u"小男孩哭声", u"rl_xnhks"},
    {u"小丸子笑", u"rl_xwzx"},    {u"婴儿打喷嚏", u"rl_yedpt"}, {u"婴儿哭声", u"rl_yrks"},
    {u"婴儿笑声", u"rl_yexs"},
};

// Ids 4400 to 4428. With 29 rows this is the longest page.
constexpr MoodItem kLifeRows[] = {
    {u"AK47开枪", u"sh_ak47kq"}, {u"F1赛车", u"sh_f1sc"},    {u"冲马桶", u"sh_cmt"},
    {u"倒水", u"sh_ds"},         {u"倒硬币", u"sh_dyb"},     {u"电话铃声", u"sh_dhls"},
    {u"发动机音", u"sh_fdjy"},   {u"防盗器", u"sh_fdq"},     {u"防空警报", u"sh_fkbj"},
    {u"鼓声", u"sh_gs"},         {u"海浪声", u"sh_hls"},     {u"火车来啦", u"sh_hcll"},
    {u"火车鸣笛", u"sh_hcmd"},   {u"火箭发射", u"sh_hjfs"},  {u"货车鸣笛", u"sh_huocmd"},
    {u"雷电声", u"sh_lds"},      {u"摩托车", u"sh_mtc"},     {u"汽车爆胎", u"sh_qcbt"},
    {u"汽车发动", u"sh_qcfd"},   {u"汽车鸣笛", u"sh_qcmd"},  {u"敲键盘", u"sh_qjp"},
    {u"敲门声", u"sh_qms"},      {u"散弹枪", u"sh_sdq"},     {u"手枪声", u"sh_sqs"},
    {u"下雨", u"sh_xy"},         {u"浴室喷水", u"sh_ysps"},  {u"砸玻璃声", u"sh_zbls"},
    {u"战争枪声", u"sh_zzqs"},   {u"直升飞机", u"sh_zsfj"},
};

// The spans take their lengths from the arrays, so a row appended to a table is picked up without
// a count to adjust. The bases lie 200 apart: a page with more than 200 rows would run into the
// next one's ids. The last page has room for 100 rows before it passes kMoodIdLast.
constexpr std::array<MoodPage, 5> kPages = {{
    {u"主持专用", u"mood_hotkey", 3600, kHostRows},
    {u"喊麦专用", u"mood_favorite", 3800, kMcRows},
    {u"搞笑类", u"mood_zonghe", 4000, kFunnyRows},
    {u"人物类", u"mood_human", 4200, kPeopleRows},
    {u"生活类", u"mood_animal", 4400, kLifeRows},
}};

} // namespace

std::span<const MoodPage> MoodCatalogue::Pages()
{
    return kPages;
}

std::optional<MoodRef> MoodCatalogue::FindMood(MoodId id)
{
    // Id 4221 gives the page with base 4200 and row 21, rl_yexs; id 4222 is past that page's end
    // and gives nothing.
    const MoodPage* page = PageOf(id);
    if (!page) return std::nullopt;
    return MoodRef{page, static_cast<std::size_t>(id - page->baseId)};
}

const MoodPage* MoodCatalogue::PageOf(MoodId id)
{
    // Ids in the gaps between pages, such as 3700, match no page even though they lie between
    // kMoodIdFirst and kMoodIdLast.
    for (const MoodPage& page : kPages)
        if (page.Contains(id)) return &page;
    return nullptr;
}

std::size_t MoodCatalogue::MoodCount()
{
    std::size_t count = 0;
    // 24 + 24 + 24 + 22 + 29 = 123.
    for (const MoodPage& page : kPages) count += page.rows.size();
    return count;
}

std::string MoodCatalogue::ResourceName(std::u16string_view resName)
{
    std::string ascii;
    ascii.reserve(resName.size());
    for (char16_t c : resName) {
        // One bad character discards the whole name, so a caller never gets a shortened one. NUL
        // is refused too, since it would end the name early wherever it is read as a C string.
        if (c == 0 || c > 0x7F) return {};
        ascii += static_cast<char>(c);
    }
    return ascii;
}

} // namespace pd7
