// The organisation both picker benchmarks use: 5,000 members in 500 nested departments, the same
// on every run, and the keystrokes typed into the filter.

export const DEPARTMENTS = 500;
export const MEMBERS = 5000;

// A fixed pseudo-random sequence, so every run filters the same organisation.
let seed = 20240611;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const pick = (list) => list[Math.floor(next() * list.length)];

const UNITS = ['研发', '产品', '市场', '销售', '财务', '人力', '法务', '运营', '设计', '客服', '采购', '质量'];
const KINDS = ['中心', '部', '组', '室', '项目组'];
const SURNAMES = [...'王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈'];
const GIVEN = [...'伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志浩宇轩然子涵欣怡梓萱'];

export function organisation() {
  const departments = [];
  for (let i = 0; i < DEPARTMENTS; i++) {
    // Five children per department: a tree about five levels deep, as real directories are.
    const parent = i === 0 ? null : `d${Math.floor((i - 1) / 5)}`;
    departments.push({ ext_id: `d${i}`, name: i === 0 ? '汀岚集团' : `${pick(UNITS)}${i}${pick(KINDS)}`, parent_ext_id: parent });
  }
  const members = [];
  for (let i = 0; i < MEMBERS; i++) {
    const name = pick(SURNAMES) + pick(GIVEN) + (next() < 0.6 ? pick(GIVEN) : '');
    members.push({ id: String(1700000000000000 + i), name, dept_ext_id: `d${Math.floor(next() * DEPARTMENTS)}` });
  }
  // A few people of departments the directory has not synchronised yet.
  for (let i = 0; i < 50; i++) members.push({ id: String(1800000000000000 + i), name: `外包${i}`, dept_ext_id: `x${i}` });
  return { departments, members };
}

const prefixes = (text) => [...text].map((_, i) => [...text].slice(0, i + 1).join(''));
export const QUERIES = ['研发1', '王芳', '质量2', 'zz', '外包3'];
export const KEYSTROKES = QUERIES.flatMap(prefixes);

export const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
export const ms = (v) => `${v.toFixed(3)} ms`;

