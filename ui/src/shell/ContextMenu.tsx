// The shell uses the shared context menu.
export { ContextMenu, ContextMenuItem, type ContextMenuProps } from "../components/ContextMenu";
