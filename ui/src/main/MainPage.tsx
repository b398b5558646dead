import { useState } from "react";
import { TitleBar } from "../chrome/TitleBar";
import { Sidebar, type MenuId } from "../chrome/Sidebar";
import { PlaceholderView } from "./PlaceholderView";
import { useLibrary } from "./useLibrary";
import { useDeepLinks } from "./useDeepLinks";

export function MainPage() {
  const { library, error: libraryError } = useLibrary();
  const deepLinks = useDeepLinks();
  const [menu, setMenu] = useState<MenuId>("library");
  const [collection, setCollection] = useState("all");
  const [searchOpen, setSearchOpen] = useState(false);

  return (
    <div data-testid="main-page" className="flex h-full w-full flex-col overflow-hidden rounded-[7px] bg-main-area">
      <TitleBar searchOpen={searchOpen} onSearch={() => setSearchOpen((o) => !o)} />
      <div className="flex min-h-0 flex-1">
        <Sidebar
          activeMenu={menu}
          activeCollection={collection}
          onMenuChange={setMenu}
          onCollectionChange={setCollection}
          onOpenSettings={() => {}}
          onOpenImport={() => {}}
        />
        <main data-testid="main-area" data-active-collection={collection} className="min-w-0 flex-1 bg-main-area">
          <PlaceholderView
            library={library}
            libraryError={libraryError}
            activeMenu={menu}
            activeCollection={collection}
            deepLinks={deepLinks}
            searchOpen={searchOpen}
          />
        </main>
      </div>
    </div>
  );
}
