/*
 * Records the latest pointer position, while hovering or dragging, before the children get the
 * event.
 */
#include <app/Scene.hpp>

namespace rack {
namespace app {

void Scene::onHover(const event::Hover& e) {
	mousePos = e.pos;
	widget::OpaqueWidget::onHover(e);
}

void Scene::onDragHover(const event::DragHover& e) {
	mousePos = e.pos;
	widget::OpaqueWidget::onDragHover(e);
}

} // namespace app
} // namespace rack
