// The address of the page's icon font, made by the build (scripts/iconFont.ts).
declare module "virtual:icon-font" {
  const url: string;
  export default url;
}
